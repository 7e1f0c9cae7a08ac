#pragma once
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/random.h"
#include "rtl/textio.h"
