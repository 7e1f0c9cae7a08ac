#include "core/services.h"

namespace ui {

void idle(Status& s) {
    s.status("Idle");
    s.progress(0);
}

}  // namespace ui
