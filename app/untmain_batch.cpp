// The window's handlers for batch run.
#include "untmain.h"

void TfrmMain::BATCH() {}

