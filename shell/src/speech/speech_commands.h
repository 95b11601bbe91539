// The pages' speech commands: speech_status, speech_download_model, speech_cancel_download,
// speech_delete_model and speech_transcribe.
#pragma once

#include "app/commands.h"

namespace qv::speech {

void register_speech_commands(commands::CommandRegistry& registry);

}  // namespace qv::speech
