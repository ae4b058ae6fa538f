/*
 * Hands `invoke` command lines to the windowless runner and others to GTK.
 */
#include <cstring>

#include "app/invoke_cli.h"
#include "app/shell/run_app.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "invoke") == 0) {
    return kelvra::run_invoke_cli(argc - 2, argv + 2);
  }
  return kelvra::run_gtk_app(argc, argv);
}
