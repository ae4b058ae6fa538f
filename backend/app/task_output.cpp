/*
 * Builds run options that tie a child process to a task: its cancel token stops the run, and its
 * reports carry the decoded output.
 */
#include "app/task_output.h"

#include <memory>

#include "common/text.h"

namespace kelvra {

RunOptions report_output(const TaskControl& task) {
  struct Decoders {
    Utf8StreamDecoder out;
    Utf8StreamDecoder err;
  };
  RunOptions options;
  options.cancel = &task.cancel_token();
  // The decoders are shared because std::function is copyable, and copies must continue the same
  // half-read characters.
  options.on_output = [&task, decoders = std::make_shared<Decoders>()](OutputStream stream,
                                                                       std::string_view piece) {
    const bool out = stream == OutputStream::Out;
    std::string text = (out ? decoders->out : decoders->err).decode(piece);
    // Empty when the piece held only the start of a character.
    if (text.empty()) return;
    task.report(Json{{"stream", out ? "stdout" : "stderr"}, {"text", std::move(text)}});
  };
  return options;
}

}  // namespace kelvra
