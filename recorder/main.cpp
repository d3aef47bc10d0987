/*
 * The whole run and its exit code come from RunRecorder.
 */
#include "recorder/recorder.h"

int main(int argc, char** argv) {
  return RunRecorder(argc, argv);
}
