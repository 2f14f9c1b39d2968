#include "platform/ffmpeg_session_runner.h"
