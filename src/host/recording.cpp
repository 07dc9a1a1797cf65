// Filled by the camera work; until then phones' motion is received but moves no layer.
#include "host/recording.h"

void handleRecording(const PassContext&) {}

bool continuousRecordingActive() {
    return false;
}
