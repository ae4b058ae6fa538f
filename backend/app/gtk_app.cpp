#include "app/gtk_app.h"

namespace kelvra {
int run_gtk_app(int, char**) { return 101; }
}  // namespace kelvra
