#include "app/process_objects.h"

QWidget* root = nullptr;
AudioMonitorGUI* gui = nullptr;
