#pragma once

#include "mgproto.h"

namespace zep {

// The codecs of an account as an audio device called `name`: those that its "P%d_AUDIO_CODEC_PREFERENCE"
// lists, in that order, or every built-in one when the key is not set.
device_info build_mg_info(int account, std::string_view name);

} // namespace zep
