#include "core/services.h"

namespace ui {

void idle(Status& s) { s.idle(); }

}  // namespace ui
