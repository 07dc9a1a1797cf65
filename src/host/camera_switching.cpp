// Filled by the camera-switching work.
#include "host/camera_switching.h"

void publishCameraList() {}

void buildPhoneList(const PassContext&) {}

void switchPhoneCameras(const PassContext&) {}
