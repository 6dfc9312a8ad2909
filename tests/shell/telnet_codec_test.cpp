/*
 * Tests a telnet byte-stream codec. A table of cases feeds byte chunks through Receive one read at
 * a time, then checks four results: the plain data kept, the negotiation replies written, the data
 * offsets where a go-ahead or end-of-record stood, and whether the peer was flagged as a telnet
 * server. Separate tests cover the terminal type sent on request, how typed characters are encoded
 * and a very long subnegotiation. Each test builds its own codec, so no state is shared between
 * tests.
 */
#include "shell/core/telnet_codec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Each int is narrowed with static_cast, so 255 becomes the byte 0xFF whether char is signed or
// not.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// This is the reply a default codec sends to any subnegotiation send request: IAC SB,
// terminal-type option, IS, the name "dumb", then IAC SE.
const std::string TtypeReply = Bytes({255, 250, 24, 0}) + "dumb" + Bytes({255, 240});

struct CodecCase {
  const char* name;
  std::vector<std::string> reads;  // one entry per receive
  std::string data;
  std::string replies;
  // Only the plain-text case expects false; any IAC seen in a read sets the flag.
  bool peerIsTelnetServer;
  // Offsets index the accumulated data, so a mark before any text is 0. Marks with no text between
  // them count once.
  std::vector<std::size_t> recordEnds = {};  // where in the data a GA or EOR stood
};

// Failures name the case, not its bytes.
void PrintTo(const CodecCase& c, std::ostream* out) { *out << c.name; }

// This is an empty fixture whose only job is to carry the CodecCase parameter.
class CodecTable : public ::testing::TestWithParam<CodecCase> {};

// One codec serves every read of a case, so commands split across reads must be finished from
// state the codec keeps between calls.
TEST_P(CodecTable, AnswersAndDataMatchTheTable) {
  const CodecCase& c = GetParam();
  TelnetCodec codec;
  std::string data;
  std::string replies;
  std::vector<std::size_t> recordEnds;
  // The outputs are never cleared between reads, so the expected values are the concatenation over
  // all reads.
  for (const std::string& read : c.reads) codec.Receive(read, data, replies, &recordEnds);
  EXPECT_EQ(data, c.data);
  EXPECT_EQ(replies, c.replies);
  EXPECT_EQ(recordEnds, c.recordEnds);
  EXPECT_EQ(codec.GetPeerIsTelnetServer(), c.peerIsTelnetServer);
}

// Worked case "CommandsWithoutOptionAreDropped": "a", "b" are kept, then GA marks offset 2. "c" is
// kept, then EOR marks offset 3. 241 and 246 vanish, giving data "abcde" and ends {2, 3}. The name
// lambda turns each case name into the test name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Telnet, CodecTable,
    ::testing::Values(
        CodecCase{"PlainTextPassesAndMarksNothing", {"hello\r\n"}, "hello\r\n", "", false},
        CodecCase{"IacIacIsOneDataByte", {Bytes({'a', 255, 255, 'b'})}, Bytes({'a', 255, 'b'}), "", true},
        CodecCase{"WillEchoGetsDoEcho", {Bytes({255, 251, 1})}, "", Bytes({255, 253, 1}), true},
        CodecCase{"WillEndOfRecordGetsDo", {Bytes({255, 251, 25})}, "", Bytes({255, 253, 25}), true},
        CodecCase{"WillOtherGetsDont", {Bytes({255, 251, 31})}, "", Bytes({255, 254, 31}), true},
        CodecCase{"WillTerminalTypeGetsDont", {Bytes({255, 251, 24})}, "", Bytes({255, 254, 24}), true},
        CodecCase{"DoEchoGetsWill", {Bytes({255, 253, 1})}, "", Bytes({255, 251, 1}), true},
        CodecCase{"DoTerminalTypeGetsWill", {Bytes({255, 253, 24})}, "", Bytes({255, 251, 24}), true},
        CodecCase{"DoOtherGetsWont", {Bytes({255, 253, 31})}, "", Bytes({255, 252, 31}), true},
        CodecCase{"DoEndOfRecordGetsWont", {Bytes({255, 253, 25})}, "", Bytes({255, 252, 25}), true},
        CodecCase{"WontGetsDont", {Bytes({255, 252, 1})}, "", Bytes({255, 254, 1}), true},
        CodecCase{"WontUnknownGetsDont", {Bytes({255, 252, 200})}, "", Bytes({255, 254, 200}), true},
        CodecCase{"DontGetsWont", {Bytes({255, 254, 24})}, "", Bytes({255, 252, 24}), true},
        CodecCase{"DontOtherGetsWont", {Bytes({255, 254, 3})}, "", Bytes({255, 252, 3}), true},
        CodecCase{"SbSendForTerminalTypeGetsTerminal", {Bytes({255, 250, 24, 1, 255, 240})}, "", TtypeReply, true},
        CodecCase{"SbSendForOtherOptionAlsoGetsTerminal", {Bytes({255, 250, 31, 1, 255, 240})}, "", TtypeReply, true},
        CodecCase{"SbWithoutSendIsDropped", {Bytes({255, 250, 24, 0, 'x', 255, 240})}, "", "", true},
        CodecCase{"EmptySbIsDropped", {Bytes({255, 250, 24, 255, 240})}, "", "", true},
        CodecCase{"EscapedIacInsideSbIsData", {Bytes({255, 250, 24, 1, 255, 255, 255, 240})}, "", TtypeReply, true},
        // A go-ahead and an end of record say where the server's prompt
        // ends; the other commands without an option are dropped.
        CodecCase{"CommandsWithoutOptionAreDropped",
                  {Bytes({'a', 255, 241, 'b', 255, 249, 'c', 255, 239, 'd', 255, 246, 'e'})}, "abcde", "", true, {2, 3}},
        CodecCase{"PromptEndsAtTheStartAndTheEndAndAcrossReads",
                  {Bytes({255, 249}), "> ", Bytes({255}), Bytes({239})}, "> ", "", true, {0, 2}},
        // A flood of marks with no text between them is one end, not a list
        // that grows with the flood.
        CodecCase{"MarksWithNothingBetweenAreOne",
                  {Bytes({255, 249, 255, 239, 255, 249}), "a", Bytes({255, 249, 255, 241, 255, 249})}, "a", "", true,
                  {0, 1}},
        CodecCase{"GoAheadInsideASubnegotiationIsNoPromptEnd", {Bytes({255, 250, 24, 249, 255, 240, 'x'})}, "x", "",
                  true},
        CodecCase{"DataAroundCommandsIsKept", {Bytes({'a', 255, 253, 1, 'b'})}, "ab", Bytes({255, 251, 1}), true},
        CodecCase{"IacAloneAtEndOfRead", {Bytes({'a', 255}), Bytes({251, 1, 'b'})}, "ab", Bytes({255, 253, 1}), true},
        CodecCase{"IacAndVerbApart", {Bytes({255, 253}), Bytes({24})}, "", Bytes({255, 251, 24}), true},
        CodecCase{"EveryByteApart", {Bytes({255}), Bytes({254}), Bytes({1})}, "", Bytes({255, 252, 1}), true},
        CodecCase{"IacIacAcrossReads", {Bytes({255}), Bytes({255, 'z'})}, Bytes({255, 'z'}), "", true},
        CodecCase{"SbDataAcrossReads",
                  {Bytes({255, 250}), Bytes({24}), Bytes({1}), Bytes({255}), Bytes({240, 'k'})}, "k", TtypeReply,
                  true},
        CodecCase{"SbCollectedAfreshEachTime",
                  {Bytes({255, 250, 24, 0, 255, 240, 255, 250, 24, 1, 255, 240})}, "", TtypeReply, true},
        CodecCase{"UnterminatedSbEndsAtNextCommand", {Bytes({255, 250, 24, 1, 255, 253, 1, 'x'})}, "x",
                  Bytes({255, 251, 1}), true},
        CodecCase{"RepliesKeepTheOrderMet",
                  {Bytes({255, 253, 24, 255, 251, 1, 255, 251, 25, 255, 253, 31, 255, 251, 3, 255, 252, 1, 255, 254,
                          24})},
                  "",
                  Bytes({255, 251, 24, 255, 253, 1, 255, 253, 25, 255, 252, 31, 255, 254, 3, 255, 254, 1, 255, 252,
                         24}),
                  true}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

// The constructor argument is the terminal name sent in the reply. An empty name falls back to
// "dumb", which matches the default-constructed codec in TtypeReply.
TEST(TelnetCodec, TerminalTypeIsTheConfiguredOneOrDumbWhenEmpty) {
  for (const auto& [terminal, sent] : {std::pair<std::string, std::string>{"vt100", "vt100"}, {"", "dumb"}}) {
    TelnetCodec codec(terminal);
    std::string data, replies;
    // Receive is also callable without the record-end argument.
    codec.Receive(Bytes({255, 250, 24, 1, 255, 240}), data, replies);
    EXPECT_EQ(replies, Bytes({255, 250, 24, 0}) + sent + Bytes({255, 240}));
  }
}

// CR encodes as CRLF in every peer state: before any IAC, after one, and after the mark is
// cleared.
TEST(TelnetCodec, CarriageReturnIsCrLfBeforeAndAfterTheServersFirstIac) {
  TelnetCodec codec;
  EXPECT_EQ(codec.EncodeCharacter('\r'), "\r\n");
  EXPECT_EQ(codec.EncodeCharacter('a'), "a");
  EXPECT_EQ(codec.EncodeCharacter('\n'), "\n");
  std::string data, replies;
  // A bare IAC NOP-style command with no option is enough to set the peer flag.
  codec.Receive(Bytes({255, 241}), data, replies);
  ASSERT_TRUE(codec.GetPeerIsTelnetServer());
  // Telnet servers wait for the LF: a bare CR would lose every command.
  EXPECT_EQ(codec.EncodeCharacter('\r'), "\r\n");
  // ClearPeerMark resets only the flag; encoding of CR is unchanged by it.
  codec.ClearPeerMark();
  EXPECT_FALSE(codec.GetPeerIsTelnetServer());
  EXPECT_EQ(codec.EncodeCharacter('\r'), "\r\n");
}

// Doubling keeps a typed 0xFF from being read by the server as the start of a command.
TEST(TelnetCodec, TypedByte255IsDoubledSoItIsNotACommand) {
  TelnetCodec codec;
  EXPECT_EQ(codec.EncodeCharacter('\xff'), Bytes({255, 255}));
}

// Only the outcome is checked: the reply still goes out once IAC SE arrives, and the bytes after
// it are data. How much of the long body is kept is not observed here.
TEST(TelnetCodec, OverlongSubnegotiationIsBoundedAndStillEnds) {
  TelnetCodec codec;
  std::string data, replies;
  // The body runs to 100000 bytes of 'q' after the send byte.
  std::string sb = Bytes({255, 250, 24, 1}) + std::string(100000, 'q') + Bytes({255, 240}) + "after";
  codec.Receive(sb, data, replies);
  EXPECT_EQ(replies, TtypeReply);
  EXPECT_EQ(data, "after");
}

}  // namespace
