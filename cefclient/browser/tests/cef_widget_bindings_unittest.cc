// The page host's view bindings: token rules, events and calls delivered to every bound handler, answers
// converted back for the JSAPI handler, and what empty handlers and callbacks do.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cefclient/browser/qt/cef_widget.h"
#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_value_json.h"

namespace {

using client_zell::CefWidget;
using client_zell::Variant;
using client_zell::VariantPtr;

// A host without a browser: bindings need none.
class ProbeHost : public CefWidget {
 public:
  // No test here calls Create, so a zero display, an empty handle and an empty size are enough.
  uint64_t GetXdisplay() override { return 0; }
  CefWindowHandle GetHandle() override { return CefWindowHandle(); }
  CefSize cefSize() override { return CefSize(); }
};

// What one binding saw, as "name param-or-null" lines.
struct Seen {
  std::vector<std::string> events;
  std::vector<std::string> calls;
};

// Turns a delivery into one comparable line: a null param for "evt" gives "evt null", a map with n
// = 3 gives "evt n=3", and anything else gives "evt map".
std::string Describe(const std::string& name, const VariantPtr& param) {
  if (!param)
    return name + " null";
  // The type is checked before the map is read, and the key is counted before at(), which would
  // throw for a missing one.
  if (param->isMap() && param->asConstMap().count("n"))
    return name + " n=" + std::to_string(param->asConstMap().at("n").asInt64());
  return name + " map";
}

CefWidget::EventHandler Events(Seen* seen) {
  // The handler keeps just the pointer, so the Seen has to outlive the last delivery to it.
  return [seen](const std::string& name, VariantPtr param) { seen->events.push_back(Describe(name, param)); };
}

// A call handler that answers with `answer` (left unanswered when it is not given).
CefWidget::CallHandler Calls(Seen* seen, std::vector<VariantPtr> answers = {}) {
  // The answers are copied into the handler and sent in order before it returns; the call is
  // recorded first, so it shows even when no answer follows.
  return [seen, answers](const std::string& name, VariantPtr param, std::function<void(VariantPtr)> reply) {
    seen->calls.push_back(Describe(name, param));
    for (const VariantPtr& answer : answers)
      reply(answer);
  };
}

CefRefPtr<CefDictionaryValue> Dict(int n) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt("n", n);
  return dict;
}

VariantPtr Answer(const std::string& text) {
  return std::make_shared<Variant>(Variant::Map{{"answer", Variant(text)}});
}

TEST(CefWidgetBindings, RebindingATokenReplacesBothHandlers) {
  CefRefPtr<ProbeHost> host = new ProbeHost();
  Seen first, second, other;
  host->bindHandler(1, Events(&first), Calls(&first));
  host->bindHandler(2, Events(&other), Calls(&other));
  host->bindHandler(1, Events(&second), Calls(&second));
  // Unbinding an unknown token is a no-op, which the deliveries below confirm.
  host->unbindHandler(99);  // never bound: the others stay

  host->OnHandlerEvent("evt", Dict(3));
  host->OnCall("call", Dict(4), nullptr);
  EXPECT_TRUE(first.events.empty());
  EXPECT_TRUE(first.calls.empty());
  // One line for "second" and none for "first" shows that rebinding token 1 took the old pair out
  // instead of adding a second pair beside it.
  EXPECT_EQ(second.events, std::vector<std::string>{"evt n=3"});
  EXPECT_EQ(second.calls, std::vector<std::string>{"call n=4"});
  EXPECT_EQ(other.events, std::vector<std::string>{"evt n=3"});
  EXPECT_EQ(other.calls, std::vector<std::string>{"call n=4"});

  // Unbinding takes both handlers of the token.
  host->unbindHandler(1);
  host->OnHandlerEvent("evt", nullptr);
  host->OnCall("call", nullptr, nullptr);
  EXPECT_EQ(second.events.size(), 1u);
  EXPECT_EQ(second.calls.size(), 1u);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(other.events, (std::vector<std::string>{"evt n=3", "evt null"}));
  EXPECT_EQ(other.calls, (std::vector<std::string>{"call n=4", "call null"}));
}

TEST(CefWidgetBindings, EveryAnswerReachesTheCallbackOnceConverted) {
  struct Case {
    const char* name;
    // The outer index is the view, the inner list its answers in the order it gives them.
    std::vector<std::vector<VariantPtr>> answers_per_view;
    std::vector<std::string> expected;  // the callback's dictionaries, as JSON; "null" for none
  };
  const Case cases[] = {
      {"two views answering one call", {{Answer("a")}, {Answer("b")}}, {"{\"answer\":\"a\"}", "{\"answer\":\"b\"}"}},
      {"one view answering twice", {{Answer("a"), Answer("c")}}, {"{\"answer\":\"a\"}", "{\"answer\":\"c\"}"}},
      {"a null answer", {{VariantPtr()}}, {"null"}},
      {"no answer", {{}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<ProbeHost> host = new ProbeHost();
    // Sized once up front, because the handlers keep pointers to the elements and a growing vector
    // would move them.
    std::vector<Seen> seen(c.answers_per_view.size());
    for (size_t i = 0; i < c.answers_per_view.size(); ++i)
      host->bindHandler(10 + i, Events(&seen[i]), Calls(&seen[i], c.answers_per_view[i]));
    std::vector<std::string> got;
    // The callback appends instead of assigning, so a missing, merged or repeated answer changes
    // the count. With two views answering "a" and "b" it runs twice and `got` ends with two
    // entries.
    host->OnCall("call", Dict(1), [&got](CefRefPtr<CefDictionaryValue> answer) {
      got.push_back(answer ? cef_testing::ToJson(answer) : "null");
    });
    // The order in which views are called is not part of the rule, so both sides are sorted:
    // answers arriving as "b", "a" still match.
    std::sort(got.begin(), got.end());
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
}

TEST(CefWidgetBindings, NullArgumentsReachHandlersAsNull) {
  CefRefPtr<ProbeHost> host = new ProbeHost();
  Seen seen;
  host->bindHandler(1, Events(&seen), Calls(&seen));
  host->OnHandlerEvent("evt", nullptr);
  // The callback does nothing; what matters is that the call's null parameters arrive at the
  // handler as a null pointer.
  host->OnCall("call", nullptr, [](CefRefPtr<CefDictionaryValue>) {});
  EXPECT_EQ(seen.events, std::vector<std::string>{"evt null"});
  EXPECT_EQ(seen.calls, std::vector<std::string>{"call null"});

  // A present but empty dictionary is an empty map, not null.
  host->OnHandlerEvent("evt", CefDictionaryValue::Create());
  // The empty dictionary becomes a map without "n", which Describe reports as "evt map"; a null
  // would have read "evt null".
  EXPECT_EQ(seen.events.back(), "evt map");
}

TEST(CefWidgetBindings, EmptyHandlersAndCallbacksArePassedBy) {
  CefRefPtr<ProbeHost> host = new ProbeHost();
  Seen events_only, calls_only;
  // Token 1 has no call handler and token 2 no event handler, so both deliveries below meet one
  // empty function and one real one. An empty std::function throws when called, so the host has to
  // pass it by.
  host->bindHandler(1, Events(&events_only), CefWidget::CallHandler());
  host->bindHandler(2, CefWidget::EventHandler(), Calls(&calls_only, {Answer("a")}));

  host->OnHandlerEvent("evt", Dict(1));
  // An empty callback: the view still hears the call, its answer goes nowhere.
  host->OnCall("call", Dict(2), client_zell::CefCallback());
  EXPECT_EQ(events_only.events, std::vector<std::string>{"evt n=1"});
  EXPECT_EQ(calls_only.calls, std::vector<std::string>{"call n=2"});
  EXPECT_TRUE(calls_only.events.empty());
  EXPECT_TRUE(events_only.calls.empty());
}

TEST(CefWidgetBindings, AHandlerMayUnbindWhileItRuns) {
  struct Case {
    const char* name;
    // One scenario serves both delivery paths, since events and calls must keep the same rule.
    std::function<void(CefWidget* host)> deliver;
  };
  const Case cases[] = {
      {"event", [](CefWidget* host) { host->OnHandlerEvent("evt", nullptr); }},
      {"call", [](CefWidget* host) { host->OnCall("call", nullptr, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<ProbeHost> host = new ProbeHost();
    std::vector<std::string> runs;
    // Whichever of the two runs first unbinds both and binds a third: neither of the others runs for this
    // delivery, as their views may be gone; the next delivery reaches the third only.
    auto make = [&](const std::string& name) {
      // `name` is copied because the parameter of `make` is gone by the time the handler runs.
      // `host` is taken by reference: a counted pointer inside a handler that the host itself
      // stores could keep the host alive. The handler goes on using these captures after it has
      // unbound its own token, so the host must keep a running handler alive until it returns.
      std::function<void()> run = [&runs, &host, name] {
        runs.push_back(name);
        host->unbindHandler(1);
        host->unbindHandler(2);
        host->bindHandler(
            3, [&runs](const std::string&, VariantPtr) { runs.push_back("third"); },
            [&runs](const std::string&, VariantPtr, std::function<void(VariantPtr)>) { runs.push_back("third"); });
      };
      host->bindHandler(
          name == "first" ? 1 : 2, [run](const std::string&, VariantPtr) { run(); },
          [run](const std::string&, VariantPtr, std::function<void(VariantPtr)>) { run(); });
    };
    make("first");
    make("second");
    c.deliver(host.get());
    // Say "first" runs: it withdraws "second" before its turn and binds "third" during the
    // delivery. One entry proves that the withdrawn handler was skipped and that the new one had
    // to wait.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0] == "first" || runs[0] == "second") << runs[0];
    // Starting from an empty list, the second delivery must add "third" and nothing else.
    runs.clear();
    c.deliver(host.get());
    EXPECT_EQ(runs, std::vector<std::string>{"third"});
  }
}

TEST(CefWidgetBindings, HandlersRunOnTheUiThreadWhereverTheEventOrCallComesFrom) {
  CefRefPtr<ProbeHost> host = new ProbeHost();
  std::vector<std::string> runs;  // touched on the UI thread only
  host->bindHandler(
      1,
      [&runs](const std::string& name, VariantPtr) {
        runs.push_back(name + (CefCurrentlyOn(TID_UI) ? " on UI" : " elsewhere"));
      },
      [&runs](const std::string& name, VariantPtr, std::function<void(VariantPtr)> reply) {
        runs.push_back(name + (CefCurrentlyOn(TID_UI) ? " on UI" : " elsewhere"));
        reply(Answer("a"));
      });
  std::string answer;
  // The worker holds its own reference to the host, while `answer` is shared by reference and read
  // after the UI tasks have run.
  std::thread worker([host, &answer] {
    host->OnHandlerEvent("evt", Dict(1));
    host->OnCall("call", Dict(2), [&answer](CefRefPtr<CefDictionaryValue> reply) {
      answer = cef_testing::ToJson(reply) + (CefCurrentlyOn(TID_UI) ? " on UI" : " elsewhere");
    });
  });
  // The join proves that both calls were made, not that they were delivered; the wait below gives
  // the UI thread its turn.
  worker.join();
  ASSERT_TRUE(cef_testing::RunUIUntil([&runs] { return runs.size() == 2; }));
  // The event was sent before the call from the same thread, and the UI thread keeps that order.
  EXPECT_EQ(runs, (std::vector<std::string>{"evt on UI", "call on UI"}));
  // The JSAPI callback runs on the UI thread too, although the call came from the worker.
  EXPECT_EQ(answer, "{\"answer\":\"a\"} on UI");

  // A binding withdrawn before the hop's turn hears nothing: its view may be gone by then.
  std::thread late([host] { host->OnCall("call", nullptr, nullptr); });
  // Joined before the unbinding, so the call was certainly made while token 1 was still bound. The
  // flush then gives the hop its turn, and the count staying at 2 shows that bindings are looked
  // up on arrival, not when the call is made.
  late.join();
  host->unbindHandler(1);
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(runs.size(), 2u);
}

TEST(CefWidgetBindings, NoLookupWithoutAWidgetManager) {
  // Without a manager there is no registry to search, and the lookup answers null instead of
  // failing.
  EXPECT_FALSE(CefWidget::GetForBrowser(1));
}

TEST(CefWidgetBindings, ConfigDefaults) {
  client_zell::CefWidgetConfig config;
  EXPECT_FALSE(config.always_on_top);
  EXPECT_TRUE(config.with_controls);
  EXPECT_FALSE(config.with_osr);
  EXPECT_FALSE(config.with_extension);
  EXPECT_FALSE(config.initially_hidden);
  EXPECT_TRUE(config.bounds.IsEmpty());
  EXPECT_TRUE(config.source_bounds.IsEmpty());
  EXPECT_TRUE(config.close_callback.is_null());
  EXPECT_FALSE(config.created_callback);
  EXPECT_FALSE(config.clossing_callback);
  // No main context here: no main URL either.
  EXPECT_EQ(config.url, "");
}

}  // namespace
