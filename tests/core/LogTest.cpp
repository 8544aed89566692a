/*
 * Checks what Log hands to its sink: the severity, the text, the full text of an exception and the
 * one-line form for refused input. The tests that log first put a CapturingLogSink on the stack,
 * which is Log::Sink() while it lives, and then read the written lines back from it. The console
 * sink is tested by itself, through captured stdout and stderr.
 */
#include "core/Exception.h"
#include "core/Log.h"
#include "support/CapturingLogSink.h"

#include <gtest/gtest.h>

using namespace OrvModel;

namespace {

TEST(LogTest, TextIsWrittenUnchangedAtItsSeverity) {
  OrvTest::CapturingLogSink sink;
  Log::Trace("t");
  Log::Debug("d");
  Log::Info("i");
  Log::Warning("w");
  Log::Error("e 中文");
  const auto lines = sink.Lines();
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::pair<LogSeverity, std::string>> expected = {
      {LogSeverity::Information, "t"}, {LogSeverity::Information, "d"}, {LogSeverity::Information, "i"},
      {LogSeverity::Warning, "w"},     {LogSeverity::Error, "e 中文"},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i].severity, expected[i].first) << i;
    EXPECT_EQ(lines[i].text, expected[i].second) << i;
  }
}

// Kept out of line so that it has a stack frame of its own; the test below looks for its name in
// the trace, and inlining could remove it.
[[gnu::noinline]] void FailDeep() { throw InvalidOperationException("outer failure", std::make_exception_ptr(std::runtime_error("disk gone"))); }

TEST(LogTest, ErrorWithAnExceptionWritesItsFullText) {
  OrvTest::CapturingLogSink sink;
  try {
    FailDeep();
  } catch (const std::exception& e) {
    Log::Error(e);
  }
  const auto errors = sink.Texts(LogSeverity::Error);
  ASSERT_EQ(errors.size(), 1u);
  const std::string& text = errors[0];
  // rfind from position 0 can match only at the start, so this is a prefix check: 0 when the text
  // begins this way, npos otherwise.
  EXPECT_EQ(text.rfind("OrvModel.InvalidOperationException: outer failure\n", 0), 0u) << text;
  EXPECT_NE(text.find("FailDeep"), std::string::npos) << "the stack trace names the throwing function:\n" << text;
  EXPECT_NE(text.find(" ---> std.runtime_error: disk gone"), std::string::npos) << text;
}

TEST(LogTest, ConsoleSinkSplitsInformationFromWarningsAndErrors) {
  ConsoleLogSink console;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  console.Write(LogSeverity::Information, "to stdout");
  console.Write(LogSeverity::Warning, "warn");
  console.Write(LogSeverity::Error, "err");
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "to stdout\n");
  EXPECT_EQ(err, "warn\nerr\n");
}

TEST(LogTest, SinkCanBeReplacedAndRestored) {
  // Addresses are compared, so the end of the inner scope must bring back the very sink that was
  // there before.
  ILogSink* before = &Log::Sink();
  {
    OrvTest::CapturingLogSink sink;
    EXPECT_EQ(&Log::Sink(), &sink);
  }
  EXPECT_EQ(&Log::Sink(), before);
}

[[gnu::noinline]] void RefuseBytes() { throw BadInputException("packet too large, size: 60001"); }

TEST(LogTest, BadInputIsOneLineNamingTheSourceWithoutATrace) {
  OrvTest::CapturingLogSink sink;
  try {
    RefuseBytes();
  } catch (const BadInputException& e) {
    Log::BadInput("10.1.2.3:4567", e.what());
    // Even written as a full text, a refusal of outside bytes carries no trace.
    EXPECT_EQ(e.FullText(), "OrvModel.BadInputException: packet too large, size: 60001\n");
  }
  EXPECT_EQ(sink.Texts(LogSeverity::Error), std::vector<std::string>{"10.1.2.3:4567: packet too large, size: 60001"});
}

TEST(LogTest, RepeatsOfABadInputFromOneSourceAreLimitedOthersStillWritten) {
  OrvTest::CapturingLogSink sink;
  // The number differs on each pass, yet the limit still applies: texts that differ only in their
  // digits count as repeats of one reason.
  for (int i = 0; i < 200; ++i) Log::BadInput("10.9.9.9:1", "malformed message body, " + std::to_string(i) + " bytes");
  Log::BadInputLine("10.9.9.8:2", "message error length < 3, ip: 10.9.9.8:2");
  const auto errors = sink.Texts(LogSeverity::Error);
  // The first source gets BadInputBurst of its 200 lines through; the extra one is the line of the
  // second source, which has its own count.
  ASSERT_EQ(errors.size(), static_cast<size_t>(Log::BadInputBurst) + 1);
  EXPECT_EQ(errors[0], "10.9.9.9:1: malformed message body, 0 bytes");
  EXPECT_EQ(errors.back(), "message error length < 3, ip: 10.9.9.8:2");
}

}  // namespace
