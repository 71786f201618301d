// The workbench's view-model with a portal source that the test answers from a worker thread, as the directory
// does: the first request of an activation, refreshes overtaking it, a close while a request is out, failures
// current and stale, and the actions it does not serve.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/biz_others/web_content_manager.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/tests/variant_json.h"
#include "vonmir_mvvm/ui_vm/workbench_view_model.h"

namespace client_zell {
namespace {

using vm_test::Json;
using PortalList = WorkbenchViewModel::PortalList;

// The directory's side: every request kept until the test answers it from a worker thread.
class Portals {
 public:
  Portals() {
    WorkbenchViewModel::SetPortalSourceForTesting(
        [this](WorkbenchViewModel::PortalSuccess success, WorkbenchViewModel::PortalFailure failure) {
          requests_.push_back({std::move(success), std::move(failure)});
        });
  }
  ~Portals() { WorkbenchViewModel::SetPortalSourceForTesting(nullptr); }

  size_t size() const { return requests_.size(); }
  void Succeed(size_t index, PortalList portals) {
    auto& success = requests_.at(index).first;
    std::thread([&success, &portals] { success(portals); }).join();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  }
  void Fail(size_t index) {
    auto& failure = requests_.at(index).second;
    std::thread([&failure] { failure(biz::ErrorResult(-1, "unreachable")); }).join();
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  }

 private:
  std::vector<std::pair<WorkbenchViewModel::PortalSuccess, WorkbenchViewModel::PortalFailure>> requests_;
};

PortalList Two() {
  return {{7, "a"}, {9, u8"政务门户"}};
}
const char kTwoJson[] = u8"[{\"id\":\"7\",\"name\":\"a\"},{\"id\":\"9\",\"name\":\"政务门户\"}]";

class WorkbenchViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ViewModeCreator::Instance();
    model_ = ViewModeFactory::Instance().createObject("WorkbenchViewModel");
    ASSERT_TRUE(std::dynamic_pointer_cast<WorkbenchViewModel>(model_));
    for (const char* name : {"initCorp", "updateCorp", "addOnePage", "corpId"}) {
      const std::string property = name;
      model_->bind(property,
                   [this, property](VariantPtr, VariantPtr value) { fired_.push_back(property + "=" + Json(value)); });
    }
  }

  // What the window would show for the default page.
  static std::string DefaultPage() {
    return "addOnePage={\"can_close\":false,\"icon\":\"\",\"name\":\"pc_workbench_market\",\"set_as_current\":false,"
           "\"url\":\"" +
           biz::WebContentManager::Instance().GetHtmlPath("workbench") + "\"}";
  }

  Portals portals_;
  ViewModelPtr model_;
  std::vector<std::string> fired_;
};

TEST_F(WorkbenchViewModelTest, WithoutOrganisationOnlyTheDefaultPageReachesTheWindow) {
  EXPECT_EQ(Json(model_->getProperty("corpId")), "\"-1\"");
  model_->activate();
  model_->activate();  // a second show before a close asks nothing more
  ASSERT_EQ(portals_.size(), 1u);
  portals_.Succeed(0, {});
  EXPECT_EQ(fired_, (std::vector<std::string>{DefaultPage()}));
  EXPECT_EQ(portals_.size(), 1u);
}

TEST_F(WorkbenchViewModelTest, OrganisationsReachTheSwitcherInTheirOrder) {
  model_->activate();
  portals_.Succeed(0, Two());
  EXPECT_EQ(fired_, (std::vector<std::string>{std::string("initCorp=") + kTwoJson}));

  // A refresh answered with nothing still tells the switcher.
  model_->action(workbench_view_model::kActionUpdateCorp, nullptr);
  ASSERT_EQ(portals_.size(), 2u);
  portals_.Succeed(1, {});
  EXPECT_EQ(fired_.back(), "updateCorp=[]");
}

TEST_F(WorkbenchViewModelTest, ARefreshOvertakingTheFirstRequestIsTheOnlyAnswerShown) {
  model_->activate();
  model_->action(workbench_view_model::kActionUpdateCorp, nullptr);
  ASSERT_EQ(portals_.size(), 2u);
  portals_.Succeed(1, Two());
  portals_.Succeed(0, {{1, "old"}});
  EXPECT_EQ(fired_, (std::vector<std::string>{std::string("updateCorp=") + kTwoJson}));
}

TEST_F(WorkbenchViewModelTest, AnAnswerFromBeforeACloseIsDroppedAfterTheNextShow) {
  model_->activate();
  EXPECT_TRUE(model_->actionImpl(workbench_view_model::kActionUninitCorp, nullptr));
  EXPECT_EQ(fired_, (std::vector<std::string>{"initCorp=[]"}));
  // Inactive now: nothing reaches the window, and the late answer is not taken.
  portals_.Succeed(0, {{1, "old"}});
  EXPECT_EQ(fired_.size(), 1u);

  model_->activate();
  ASSERT_EQ(portals_.size(), 2u);
  // The first request's answer, late again, must not pass for the second's.
  portals_.Succeed(0, {{1, "old"}});
  EXPECT_EQ(fired_.size(), 1u);
  portals_.Succeed(1, Two());
  EXPECT_EQ(fired_.back(), std::string("initCorp=") + kTwoJson);
}

TEST_F(WorkbenchViewModelTest, FailuresFallBackToTheDefaultPageUnlessOvertaken) {
  struct Case {
    const char* label;
    int refreshes;   // refreshes after the first request
    size_t failing;  // the request that fails
    std::vector<std::string> fired;
  };
  const std::vector<Case> cases = {
      {"first request", 0, 0, {DefaultPage()}},
      {"first request overtaken", 1, 0, {}},
      {"refresh", 1, 1, {"initCorp=[]", DefaultPage()}},
      {"refresh overtaken", 2, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Portals portals;
    ViewModelPtr model = ViewModeFactory::Instance().createObject("WorkbenchViewModel");
    std::vector<std::string> fired;
    for (const char* name : {"initCorp", "updateCorp", "addOnePage"}) {
      const std::string property = name;
      model->bind(property,
                  [&fired, property](VariantPtr, VariantPtr value) { fired.push_back(property + "=" + Json(value)); });
    }
    model->activate();
    for (int i = 0; i < c.refreshes; ++i)
      model->action(workbench_view_model::kActionUpdateCorp, nullptr);
    portals.Fail(c.failing);
    EXPECT_EQ(fired, c.fired);
  }
}

TEST_F(WorkbenchViewModelTest, ChangeRecordsTheOrganisationAndOtherActionsAreRefused) {
  model_->activate();
  EXPECT_TRUE(model_->actionImpl(workbench_view_model::kActionChangeCorp, std::make_shared<Variant>("9")));
  EXPECT_EQ(Json(model_->getProperty("corpId")), "\"9\"");
  for (int code : {1000, 1003, 1007, 1008, 1009})
    EXPECT_FALSE(model_->actionImpl(code, nullptr)) << code;
  EXPECT_EQ(fired_, (std::vector<std::string>{"corpId=\"9\""}));
  EXPECT_EQ(portals_.size(), 1u);
}

TEST_F(WorkbenchViewModelTest, AnAnswerAfterTheViewModelIsGoneDoesNothing) {
  model_->activate();
  model_.reset();
  portals_.Succeed(0, Two());
  portals_.Fail(0);
  EXPECT_TRUE(fired_.empty());
}

}  // namespace
}  // namespace client_zell
