// The command core: rows bind argument keys to fields, arguments are checked before the
// body runs, results and progress reports are checked against the row's shapes, and the
// table refuses rows that contradict each other.
#include "app/command.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/window_host.h"
#include "process/cancel_token.h"

namespace kelvra {
namespace {

// Every kind of argument, echoed back as the handler read it.
struct AllKinds {
  // The type of a field decides what its argument may be: the integer types set the accepted
  // range, and an optional field also takes null or a missing key.
  std::string text;
  std::optional<std::string> maybe_text;
  bool flag = false;
  std::uint16_t small = 0;
  std::uint32_t medium = 0;
  std::optional<std::uint32_t> maybe_medium;
  std::int32_t signed_value = 0;
  std::uint64_t large = 0;
};

// Binds each key to a member pointer, so the handler receives a filled struct and does not touch
// the raw arguments. Its answer has to fit the record `EchoedArgs`, which kEchoed declares.
CommandSpec echo_row() {
  return command<AllKinds>(
      {"echo_all", CommandThread::UI, "EchoedArgs"},
      {{"text", &AllKinds::text},
       {"maybeText", &AllKinds::maybe_text},
       {"flag", &AllKinds::flag},
       {"small", &AllKinds::small},
       {"medium", &AllKinds::medium},
       {"maybeMedium", &AllKinds::maybe_medium},
       {"signedValue", &AllKinds::signed_value},
       {"large", &AllKinds::large}},
      [](AllKinds a) {
        // An empty optional is written as an explicit null, because the record shape wants every
        // key present, in the declared order.
        return Json{{"text", a.text},
                    {"maybeText", a.maybe_text ? Json(*a.maybe_text) : Json(nullptr)},
                    {"flag", a.flag},
                    {"small", a.small},
                    {"medium", a.medium},
                    {"maybeMedium", a.maybe_medium ? Json(*a.maybe_medium) : Json(nullptr)},
                    {"signedValue", a.signed_value},
                    {"large", a.large}};
      });
}

// The order here must match the order in which the handler of echo_row() builds its answer; a
// swapped pair would be reported as a shape mismatch.
const RecordShape kEchoed = {"EchoedArgs",
                             {{"text", "string"},
                              {"maybeText", "string?"},
                              {"flag", "boolean"},
                              {"small", "number"},
                              {"medium", "number"},
                              {"maybeMedium", "number?"},
                              {"signedValue", "number"},
                              {"large", "number"}}};

// A table of test rows, built and checked like the real one.
const CommandTable& test_table() {
  // Built once, on the first call, and kept until the program ends, so the references that row()
  // hands out stay valid. A contradiction among these rows would throw in the first test that uses
  // the table.
  static const CommandTable table = build_command_table({{
      {
          echo_row(),
          command({"wrong_result", CommandThread::UI, "Pair"},
                  [] {
                    // `Pair` wants two numbers, so the text in `right` is the one mismatch.
                    return Json{{"left", 1}, {"right", "two"}};
                  }),
          command({"throws_plain", CommandThread::UI, "null"},
                  []() -> Json { throw std::runtime_error("disk on fire"); }),
          command({.name = "needs_window",
                   .thread = CommandThread::UI,
                   .result = "null",
                   .needs_window = true},
                  [] {}),
          command({"reports", CommandThread::Task, "null", "Pair"},
                  [](TaskControl& task) {
                    // The first report fits `Pair` and the second does not, which lets the test
                    // tell a delivered report from a refused one.
                    task.report(Json{{"left", 1}, {"right", 2}});
                    task.report(Json{{"left", 3}, {"right", "four"}});
                  }),
          command({"queued", CommandThread::Queued, "boolean"},
                  [](TaskControl& task) { return task.cancelled(); }),
      },
      {kEchoed, {"Pair", {{"left", "number"}, {"right", "number"}}}},
  }});
  return table;
}

// A misspelt row name throws a logic_error, which error_of() does not catch, so it fails the test
// instead of passing for a command's own error.
const CommandSpec& row(const std::string& name) {
  for (const auto& r : test_table().rows) {
    if (r.name == name) return r;
  }
  throw std::logic_error("no test row " + name);
}

// Each call gets a fresh AppState and no window host. Without `task` the command runs with no
// caller to report to or to cancel it.
Json run(const std::string& name, Json args, const TaskControl* task = nullptr) {
  AppState state;
  CommandContext ctx{state, 0, nullptr};
  return run_command(row(name), ctx, std::move(args), task);
}

// Catches CommandError alone, so a failure that run_command lets through as another type fails the
// test. The placeholder text makes an accepted call show up as a mismatch.
std::string error_of(const std::string& name, Json args) {
  try {
    run(name, std::move(args));
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

// Arguments that are all accepted, so a test that spoils one key knows which key the error is
// about. Two values sit at an edge: 65535 is the largest 16-bit number, and 1 << 63 is one more
// than a signed 64-bit integer can hold.
Json valid_args() {
  return {{"text", "t"}, {"maybeText", nullptr}, {"flag", true},      {"small", 65535},
          {"medium", 7}, {"maybeMedium", 8},     {"signedValue", -5}, {"large", 1ULL << 63}};
}

// Comparing the dumped text also checks the order of the keys and that the large number is neither
// rounded nor turned negative.
TEST(CommandRows, EachKeyReachesTheFieldItIsBoundTo) {
  EXPECT_EQ(run("echo_all", valid_args()).dump(),
            R"({"text":"t","maybeText":null,"flag":true,"small":65535,"medium":7,)"
            R"("maybeMedium":8,"signedValue":-5,"large":9223372036854775808})");
  // Optional keys may be absent; keys nobody declared are ignored.
  Json args = valid_args();
  args.erase("maybeText");
  args.erase("maybeMedium");
  args["undeclared"] = Json::array({1, 2});
  args["text"] = "x";
  EXPECT_EQ(run("echo_all", args).dump(),
            R"({"text":"x","maybeText":null,"flag":true,"small":65535,"medium":7,)"
            R"("maybeMedium":null,"signedValue":-5,"large":9223372036854775808})");
  // Whole numbers written with a fraction part count as integers.
  args["small"] = 2.0;
  // 2.0 is accepted and arrives as 2, while 1.5 is refused in the next test: the value counts, not
  // how it is written.
  EXPECT_EQ(run("echo_all", args)["small"], 2);
}

// One change to valid_args() and the full error it must cause.
struct BadArg {
  const char* key;
  Json value;  // null with `absent`: the key is left out
  // A flag of its own is needed because null is a value under test too: for `text`, a missing key
  // and a null give different errors.
  bool absent;
  const char* error;
};

// The numbers lie just outside their ranges where that matters: 4294967296 is one above the
// largest unsigned 32-bit value, and 2147483648 and -2147483649 are one beyond either end of the
// signed 32-bit range.
TEST(CommandRows, AMissingOrMistypedArgumentIsRefusedWithItsNameAndTheCommands) {
  const BadArg cases[] = {
      {"text", nullptr, true,
       "invalid args `text` for command `echo_all`: missing required key, expected a string"},
      {"text", nullptr, false,
       "invalid args `text` for command `echo_all`: expected a string, got null"},
      {"text", 5, false, "invalid args `text` for command `echo_all`: expected a string, got 5"},
      {"maybeText", false, false,
       "invalid args `maybeText` for command `echo_all`: expected a string or null, got false"},
      {"flag", "true", false,
       "invalid args `flag` for command `echo_all`: expected a boolean, got \"true\""},
      {"small", 70000, false,
       "invalid args `small` for command `echo_all`: expected an unsigned 16-bit integer, got "
       "70000"},
      {"small", -1, false,
       "invalid args `small` for command `echo_all`: expected an unsigned 16-bit integer, got -1"},
      {"small", 1.5, false,
       "invalid args `small` for command `echo_all`: expected an unsigned 16-bit integer, got "
       "1.5"},
      {"medium", 4294967296ULL, false,
       "invalid args `medium` for command `echo_all`: expected an unsigned 32-bit integer, got "
       "4294967296"},
      {"maybeMedium", "8", false,
       "invalid args `maybeMedium` for command `echo_all`: expected an unsigned 32-bit integer "
       "or null, got \"8\""},
      {"signedValue", 2147483648LL, false,
       "invalid args `signedValue` for command `echo_all`: expected a 32-bit integer, got "
       "2147483648"},
      {"signedValue", -2147483649LL, false,
       "invalid args `signedValue` for command `echo_all`: expected a 32-bit integer, got "
       "-2147483649"},
      {"large", -1, false,
       "invalid args `large` for command `echo_all`: expected an unsigned integer, got -1"},
      {"large", Json::array(), false,
       "invalid args `large` for command `echo_all`: expected an unsigned integer, got []"},
  };
  for (const auto& c : cases) {
    // Starts again from valid arguments in each round, so no earlier change leaks into the next
    // case.
    Json args = valid_args();
    if (c.absent) {
      args.erase(c.key);
    } else {
      args[c.key] = c.value;
    }
    EXPECT_EQ(error_of("echo_all", args), c.error) << c.key << " = " << c.value.dump();
  }
  // Arguments that are neither an object nor null are refused as a whole, before any key is looked
  // at, so the message names no argument.
  EXPECT_EQ(error_of("echo_all", Json::array()),
            "invalid arguments for command echo_all: expected a JSON object");
  EXPECT_EQ(error_of("echo_all", "text"),
            "invalid arguments for command echo_all: expected a JSON object");
}

TEST(CommandRows, ABadValueIsQuotedOnlyByItsStart) {
  Json args = valid_args();
  args["small"] = std::string(10'000'000, 'x');
  const std::string error = error_of("echo_all", args);
  // The excerpt is cut from the JSON text, so the opening quote counts: one quote and 79 times `x`
  // make 80 characters, followed by the ellipsis and no closing quote.
  EXPECT_EQ(error,
            "invalid args `small` for command `echo_all`: expected an unsigned 16-bit integer, got "
            "\"" +
                std::string(79, 'x') + "\xE2\x80\xA6");
  Json nested = Json::array();
  // A long list must be cut like a long string. The fixed part of the message has 86 characters;
  // with an excerpt of 80 and a three-byte ellipsis it comes to 169 bytes, below the bound of 200.
  for (int i = 0; i < 100'000; ++i) nested.push_back(i);
  args["small"] = nested;
  EXPECT_LT(error_of("echo_all", args).size(), 200u);
}

TEST(CommandRows, AWindowCommandIsRefusedWithoutAWindow) {
  // The body of this row does nothing and would succeed, so the error can only come from the check
  // made before it, as run() passes no window host.
  EXPECT_EQ(error_of("needs_window", Json::object()),
            "command needs_window needs the application window");
}

TEST(CommandRows, AnyFailureReachesTheCallerAsItsText) {
  // The body throws a plain runtime_error, so this passes only if run_command turns it into a
  // CommandError with the same text. The null arguments are accepted as no arguments.
  EXPECT_EQ(error_of("throws_plain", nullptr), "disk on fire");
}

TEST(CommandRows, AResultThatDoesNotHaveItsDeclaredShapeIsAnError) {
  // The message gives the path to the first value that does not fit, here `.right`, since `left`
  // is a number as declared.
  EXPECT_EQ(error_of("wrong_result", nullptr),
            "the result of command `wrong_result` does not have its declared shape `Pair` at "
            ".right: expected number, got \"two\"");
}

TEST(CommandRows, ATaskReportsProgressOfItsDeclaredShapeOnly) {
  std::vector<Json> seen;
  // Collects what gets through to the caller; a report that fails its check must not end up in
  // `seen`.
  const TaskControl caller([&](Json p) { seen.push_back(std::move(p)); });
  try {
    run("reports", nullptr, &caller);
    FAIL() << "the second report has the wrong shape";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(),
                 "a progress report of command `reports` does not have its declared shape `Pair` "
                 "at .right: expected number, got \"four\"");
  }
  // Stops the test when nothing was delivered, because the next line reads the first element.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].dump(), R"({"left":1,"right":2})");
}

struct ShapeCase {
  const char* shape;
  Json value;
  const char* mismatch;  // null: matches
};

TEST(CommandRows, AQueuedCommandSeesItsCallersCancelAndReportsNothing) {
  // The token is shared between the test and the control, so a cancel made after the control was
  // built is still seen by the next run.
  auto token = std::make_shared<CancelToken>();
  int reports = 0;
  const TaskControl control([&](Json) { ++reports; }, token);
  // The handler returns what cancelled() says at that moment, so the same control gives false
  // before the cancel and true after it.
  EXPECT_EQ(run("queued", nullptr, &control), false);
  token->cancel();
  EXPECT_EQ(run("queued", nullptr, &control), true);
  // Without a caller's control it is never cancelled.
  EXPECT_EQ(run("queued", nullptr), false);
  EXPECT_EQ(reports, 0);
}

TEST(ResultShapes, ValuesAreCheckedAgainstTheirShapes) {
  // `Outer` refers to `Inner`, so both are parsed together; the result is handed to each
  // Shape::parse below to resolve record names.
  const auto records =
      Shape::parse_records({{"Inner", {{"name", "string"}, {"size", "number?"}}},
                            {"Outer", {{"items", "Inner[]"}, {"kind", "'a'|'b'"}}}});
  // Suffixes apply from left to right: `string?[]` is a list whose items may be null, while
  // `string[]?` is a list or null. The path in a message grows with the nesting: item 0 of `items`
  // with a text in `size` gives `.items[0].size`.
  const ShapeCase cases[] = {
      {"string", "x", nullptr},
      {"string", 1, "expected string, got 1"},
      {"number", 1.5, nullptr},
      {"number", "1", "expected number, got \"1\""},
      {"boolean", false, nullptr},
      {"null", nullptr, nullptr},
      {"null", false, "expected null, got false"},
      {"string?", nullptr, nullptr},
      {"string?", 3, "expected string or null, got 3"},
      {"number[]", Json::array({1, 2}), nullptr},
      {"number[]", Json::array({1, "2"}), "[1]: expected number, got \"2\""},
      {"number[]", Json::object(), "expected list of number, got {}"},
      {"string?[]", Json::array({nullptr, "x"}), nullptr},
      {"string[]?", nullptr, nullptr},
      {"'a'|'b'", "b", nullptr},
      {"'a'|'b'", "c", "expected 'a'|'b', got \"c\""},
      {"Inner", Json{{"name", "n"}, {"size", nullptr}}, nullptr},
      // Keys in the declared order, all of them, and no others.
      {"Inner", Json{{"size", 1}, {"name", "n"}},
       "record Inner expects key `name` next, got `size`"},
      {"Inner", Json{{"name", "n"}}, "record Inner expects key `size` next, got the end"},
      {"Inner", Json{{"name", "n"}, {"size", 1}, {"extra", 1}}, "record Inner has no key `extra`"},
      {"Outer", Json{{"items", Json::array({Json{{"name", "n"}, {"size", "big"}}})}, {"kind", "a"}},
       ".items[0].size: expected number or null, got \"big\""},
      {"Outer?", Json{{"items", Json::array()}, {"kind", "z"}},
       ".kind: expected 'a'|'b', got \"z\""},
  };
  for (const auto& c : cases) {
    // mismatch() returns nothing when the value fits and the message otherwise, so a null in the
    // table is compared with nullopt.
    const auto got = Shape::parse(c.shape, records).mismatch(c.value);
    if (c.mismatch == nullptr) {
      EXPECT_EQ(got, std::nullopt) << c.shape << " " << c.value.dump();
    } else {
      EXPECT_EQ(got, std::optional<std::string>(c.mismatch)) << c.shape << " " << c.value.dump();
    }
  }
}

TEST(ResultShapes, TextThatIsNoShapeIsRefused) {
  // `Inner` is refused here because no records are passed, although the test above parses the same
  // name with them. The last entry shows that alternatives may be quoted literals but not plain
  // types.
  for (const char* text : {"", "strin", "Inner", "string[", "'a'|b", "'a", "number|string"}) {
    EXPECT_THROW(Shape::parse(text), std::invalid_argument) << text;
  }
}

// A group with a single contradiction, so it is clear which check has to answer and with what
// text.
struct TableFault {
  const char* what;
  CommandGroup group;
  const char* error;
};

TEST(CommandTableChecks, ContradictoryRowsAreRefusedWhenTheTableIsBuilt) {
  // Two fields, so that the repeated key `a` can be bound to different members: the key alone
  // makes the row invalid.
  struct One {
    std::string a;
    std::string b;
  };
  const auto ui = CommandThread::UI;
  // Returns nothing, which fits the declared result `null`, so the body adds no fault of its own.
  const auto noop = [] {};
  // Not const, because the loop moves each group out into the table being built.
  TableFault faults[] = {
      {"same name twice",
       {{command({"x", ui, "null"}, noop), command({"x", ui, "null"}, noop)}},
       "command name `x` is empty or used twice"},
      {"same key twice",
       {{command<One>({"x", ui, "null"}, {{"a", &One::a}, {"a", &One::b}}, [](One) {})}},
       "command x: argument `a` is empty or bound twice"},
      {"unknown record",
       {{command({"x", ui, "Missing"}, noop)}},
       "command x: shape `Missing`: no record of this name"},
      {"record nobody uses",
       {{command({"x", ui, "null"}, noop)}, {{"Lonely", {{"a", "string"}}}}},
       "record Lonely is declared but no command uses it"},
      {"task without progress",
       {{command({"x", CommandThread::Task, "null"}, noop)}},
       "command x: a task declares the shape of its progress, and only a task"},
      {"progress without task",
       {{command({"x", ui, "null", "string"}, noop)}},
       "command x: a task declares the shape of its progress, and only a task"},
  };
  for (auto& f : faults) {
    try {
      // Must throw; getting to the next line means the contradiction was accepted. The handler
      // takes any logic_error, so the comparison of the text is what proves that the intended
      // check fired.
      build_command_table({std::move(f.group)});
      ADD_FAILURE() << f.what << ": accepted";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), f.error) << f.what;
    }
  }
}

TEST(CommandTableChecks, TheRealTableIsWellFormed) {
  // Building it runs every check above; a fault throws here.
  ASSERT_NO_THROW(the_command_table());
  EXPECT_NE(find_command("pty_read"), nullptr);
  // An unknown name gives a null pointer and no exception, so callers have to test the result
  // before they use it.
  EXPECT_EQ(find_command("no_such_command"), nullptr);
  const Json list = describe_commands();
  // The description has one entry for each row, and each entry must name the shape of its result.
  EXPECT_EQ(list.size(), command_table().size());
  for (const auto& row : list) EXPECT_TRUE(row.contains("result")) << row.dump();
}

}  // namespace
}  // namespace kelvra
