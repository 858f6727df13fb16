// The program's entry point on POSIX systems: the refusal of borrowed
// rights, then the run (app/run.h) on a stack large enough for it
// (own_stack.h).
#include "app/posix/own_stack.h"
#include "app/posix/privileges.h"
#include "app/run.h"

int main(int argc, char** argv) {
  app::refuse_borrowed_rights();
  return app::run_with_enough_stack(app::run, argc, argv);
}
