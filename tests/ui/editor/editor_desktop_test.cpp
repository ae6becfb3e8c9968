// The editor window on a real X server (Xvfb with a window manager): opened from the history
// window, typed into with xdotool, saved and read back over the API.

#include <gtest/gtest.h>
