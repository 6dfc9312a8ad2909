// Received text with status lines through the received-text handling and the
// status-line reader, without a window or a world: a game server's answer
// (a line with "|" in it, the status line, the prompt) as one block; and a
// line of 16 KB of status lines sent again and again without a line end,
// arriving a byte per block, through the handling alone and with the reader;
// and one line a byte per block at 4 KB and at 16 KB (a plain line, a line of
// bars, a status line followed by monster fields, a status line whose first
// field goes on and on), also with a prompt end after every byte: the cost
// grows with the length, not with its square.

#include <benchmark/benchmark.h>

#include <string>

#include "shell/core/receive_splitter.h"
#include "tests/support/line_length_pane.h"
#include "tests/support/status_line_client.h"

namespace {

const std::string StatusLine = "\x1b[32mHp 30 Mv 80\x1b[0m |4|14:30|176,174,0|11|25|30|0|0,0villager|";

void AnswerWithStatusLine(benchmark::State& state) {
  const std::string answer =
      "\x1b[33mCommands:\x1b[0m look, north, time <hour>, weather <clear|cloudy|rain|fog|storm>, quit\r\n" +
      StatusLine + "\r\n\x1b[32m> \x1b[0m";
  StatusLineClient client;
  for (auto _ : state) benchmark::DoNotOptimize(client.Feed(answer, TStatusOptions{}).Merged);
}
BENCHMARK(AnswerWithStatusLine)->Unit(benchmark::kMicrosecond);

std::string LongLineOfStatusLines() {
  std::string line;
  while (line.size() + StatusLine.size() < MaxStatusLineLength) line += StatusLine;
  return line;
}

void StatusLinesAByteAtATimeIntoThePane(benchmark::State& state) {
  const std::string line = LongLineOfStatusLines();
  for (auto _ : state) {
    LineLengthPane pane;
    ReceiveSplitter splitter(pane);
    for (const char& c : line) splitter.Receive(std::string_view(&c, 1), {}, true, 0);
    benchmark::DoNotOptimize(pane.LineCount());
  }
}
BENCHMARK(StatusLinesAByteAtATimeIntoThePane)->Unit(benchmark::kMillisecond)->Iterations(3);

void StatusLinesAByteAtATimeWithTheReader(benchmark::State& state) {
  const std::string line = LongLineOfStatusLines();
  for (auto _ : state) {
    StatusLineClient client;
    for (const char& c : line) client.Feed(std::string_view(&c, 1), TStatusOptions{});
    benchmark::DoNotOptimize(client.received.Time);
  }
}
BENCHMARK(StatusLinesAByteAtATimeWithTheReader)->Unit(benchmark::kMillisecond)->Iterations(1);

enum LineKind { PlainLine, LineOfBars, StatusLineWithMonsters, StatusLineInALongField };

std::string LineOf(LineKind kind, std::size_t length) {
  std::string line = kind == StatusLineWithMonsters   ? "Hp 30 |4|14:30|176,174,0|11|25|30|0|"
                     : kind == StatusLineInALongField ? "Hp 30 |4|"
                                                      : "";
  const std::string piece = kind == PlainLine ? "You see a long road. "
                            : kind == LineOfBars ? "| Str 18 | Dex 12 "
                            : kind == StatusLineWithMonsters ? "0,0rat|"
                                                             : "1";
  while (line.size() + piece.size() <= length) line += piece;
  return line;
}

void OneLineAByteAtATime(benchmark::State& state) {
  const std::string line = LineOf(static_cast<LineKind>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    StatusLineClient client;
    for (const char& c : line) client.Feed(std::string_view(&c, 1), TStatusOptions{});
    client.Feed("\r\n", TStatusOptions{});
    benchmark::DoNotOptimize(client.received.Mobs().Cell(0, 0).size());
  }
}
BENCHMARK(OneLineAByteAtATime)
    ->ArgNames({"kind", "bytes"})
    ->ArgsProduct({{PlainLine, LineOfBars, StatusLineWithMonsters, StatusLineInALongField}, {4000, 16000}})
    ->Unit(benchmark::kMillisecond);

// The same, with the end of a prompt marked (telnet GA) after every byte:
// each ends a write, and still no part of the line is read again.
void OneLineAByteAndAPromptEndAtATime(benchmark::State& state) {
  const std::string line = LineOf(static_cast<LineKind>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  const std::size_t promptEnd[] = {1};
  for (auto _ : state) {
    StatusLineClient client;
    for (const char& c : line) {
      client.splitter.Receive(std::string_view(&c, 1), client.now, true, 0, promptEnd);
      client.Read(TStatusOptions{});
    }
    client.Feed("\r\n", TStatusOptions{});
    benchmark::DoNotOptimize(client.received.Mobs().Cell(0, 0).size());
  }
}
BENCHMARK(OneLineAByteAndAPromptEndAtATime)
    ->ArgNames({"kind", "bytes"})
    ->ArgsProduct({{PlainLine, LineOfBars, StatusLineWithMonsters, StatusLineInALongField}, {4000, 16000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
