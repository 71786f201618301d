// The business layer's steps at each sign-in: the user's directories and databases before the IM engine logs
// in, the IM facades and the first server figures once it has authenticated the user; and their undoing at
// sign-out.
#include <filesystem>
#include <string>
#include <system_error>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/application/application.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/db_error_result.h"
#include "biz/db/key_value_store.h"
#include "biz/db/security_key.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_message.h"
#include "biz/im/im_sync_service.h"
#include "biz/im/message_box/message_box_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/fatal_pictures.h"

namespace biz {

namespace {

const char kUserStorageFileName[] = "UserStorage";
const char kContactDBFileName[] = "contact";
const char kFatalPicturesDirName[] = "fatal_pictures";
const char kFatalPicturesFileName[] = "list";

}  // namespace

void Application::OnIMWillLogin(const std::string& uid) {
  LOG(INFO) << "OnIMWillLogin, uid:" << uid;
  uid_current_ = uid;
  // Stores, facades and caches of the previous user must not serve this one, whether or not that user
  // signed out.
  OnSignOut();
  // The user id names the directory the databases go in; one that cannot must not open another user's.
  if (!InitCurrentUserPath(uid))
    return;
  // Pictures that killed a picture decoder for this user; 清除缓存 takes the folder away with the other caches.
  const base::FilePath fatal = AppContext::Instance().app_current_user_data_path().Append(kFatalPicturesDirName);
  std::error_code made;
  std::filesystem::create_directory(fatal.value(), made);
  utility::SetFatalPictureList(made ? std::string() : fatal.Append(kFatalPicturesFileName).value());

  const base::FilePath& db_path = AppContext::Instance().app_current_user_db_path();
  UserStorage::Instance().Init(db_path.Append(kUserStorageFileName), security_key::UserDBKey(uid));

  DBErrorResult error;
  // The contact database is under the global key, not the user's.
  if (ContactDBManager::Instance()->Open(db_path.Append(kContactDBFileName), security_key::GlobalDBKey(), error) != 1)
    LOG(ERROR) << "Open contact db failed.";
  ContactManager::Instance().Initialize();
}

void Application::OnIMLoginSuccess() {
  CEF_REQUIRE_FILE_BACKGROUND_THREAD();
  LOG(INFO) << "OnIMLoginSuccess";
  IMConversation::Instance().Initialize();
  IMMessage::Instance().Initialize();
  IMSyncService::Instance().Initialize();
  ZZellStatusStore::Instance().Initialize();
  MessageBoxManager::Instance().GetUnreadCounts();
}

void Application::OnSignOut() {
  LOG(INFO) << "OnSignOut";
  IMConversation::Instance().UnInitialize();
  IMMessage::Instance().UnInitialize();
  IMSyncService::Instance().UnInitialize();
  ZZellStatusStore::Instance().Clear();
  MessageBoxManager::Instance().ClearCounts();
  // Pages of the next user must not reach this user's files, nor the media kept in this user's directory.
  ForgetLocalFileUrls();
  MediaIdManager::Instance().ClearMediaFiles();
  CurrentUser::Instance().setAvatarMediaId(std::string());
  utility::SetFatalPictureList(std::string());
  CloseUserStores();
}

void Application::CloseUserStores() {
  UserStorage::Instance().Clear();
  ContactDBManager::Instance()->Close();
  ContactManager::Instance().UnInitialize();
}

bool Application::InitCurrentUserPath(const std::string& uid) {
  AppContext& context = AppContext::Instance();
  // A directory that cannot be created is logged by the context; the sign-in goes on without it.
  context.InitCurrentUserPaths(uid);
  return !uid.empty() && context.app_current_user_data_path() == context.app_data_path().Append(uid);
}

}  // namespace biz
