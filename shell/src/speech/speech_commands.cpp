/*
 * Connects the pages' speech commands to the functions that do the work. Each handler reads its
 * arguments from the call, then hands the slow part to run_blocking; cancelling is the exception,
 * being a plain synchronous call.
 */
#include "speech/speech_commands.h"

#include "platform/child_process.h"
#include "speech/download.h"
#include "speech/models.h"
#include "speech/transcribe.h"

namespace qv::speech {

void register_speech_commands(commands::CommandRegistry& registry) {
  registry.add_async("speech_status", [](commands::Invocation&) -> commands::Reply {
    return commands::run_blocking([] { return speech_status_json(); });
  });

  registry.add_async("speech_download_model", [](commands::Invocation& call) -> commands::Reply {
    auto id = call.arg<std::string>("model");
    auto channel = call.channel("progress");
    DownloadSettings settings;
    settings.exe_dir = platform::executable_dir();
    // The work borrows id, settings and channel from this handler by reference, so it relies on
    // run_blocking not returning before the work has ended.
    return commands::run_blocking([&] {
      return download_speech_model(id, settings, [&](const Json& message) { channel->send(message); });
    });
  });

  registry.add_sync("speech_cancel_download", [](commands::Invocation&) -> commands::Reply {
    cancel_download();
    // The answer is null whether or not a download was running.
    return Json(nullptr);
  });

  registry.add_async("speech_delete_model", [](commands::Invocation& call) -> commands::Reply {
    auto id = call.arg<std::string>("model");
    return commands::run_blocking([&] { return delete_model(id, platform::executable_dir()); });
  });

  registry.add_async("speech_transcribe", [](commands::Invocation& call) -> commands::Reply {
    const commands::RawBody* body = call.raw();
    if (!body) return Error{"Send the recording as raw bytes."};
    TranscribeRequest request;
    request.engine = header_text(body->header("x-engine"));
    request.model = header_text(body->header("x-model"));
    request.format = header_text(body->header("x-format"));
    request.language = header_text(body->header("x-language"));
    // An absent or unreadable header has become the empty string by now, which passes here and
    // later makes the engine detect the language.
    if (!is_language_code(request.language)) return Error{"That isn't a language code."};
    // The recording is moved, not copied, so the payload's bytes must not be used after this.
    request.bytes = std::move(std::get<commands::RawBody>(call.payload).bytes);
    return commands::run_blocking([&] { return transcribe_clip(request, TranscribeSettings::system()); });
  });
}

}  // namespace qv::speech
