/*
 * Passes the process arguments to runMain and returns its status.
 */
#include "app/launch.h"

int main(int argc, char** argv) {
  return kolvex::runMain(argc, argv);
}
