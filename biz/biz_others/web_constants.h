// Names, schemes, virtual hosts and URL prefixes shared by the web runtime host, the deep links and
// the screens. The virtual hosts are only recognised by the web runtime host, never resolved.
#ifndef BIZ_BIZ_OTHERS_WEB_CONSTANTS_H_
#define BIZ_BIZ_OTHERS_WEB_CONSTANTS_H_

#include <string>

namespace biz {

// Inline, in this order: each text is built before the ones that use it, in every unit.
inline const std::string WEB_CONTENT = "web_content";
inline const std::string WEB_CONTENT_FILE_PATH = "web_content";
inline const std::string WEB_CONTENT_FILE_PATH_SEP = WEB_CONTENT_FILE_PATH + "\\";
inline const std::string WEB_CONTENT_FILE_PATH_SEP2 = WEB_CONTENT_FILE_PATH + "/";
// The packed web content, a zip archive beside the client library.
inline const std::string WEB_CONTENT_ZIP_FILE_NAME = WEB_CONTENT_FILE_PATH + ".pak";
inline const std::string SCHEME_APP = "app";
inline const std::string SCHEME_VONMIR = "vonmir";
inline const std::string SCHEME_HTTP = "http";
inline const std::string DOMAIN_DESKTOP_VONMIR = "desktop.vonmirgov.example";
inline const std::string URL_APP_DESKTOP = SCHEME_APP + "://" + DOMAIN_DESKTOP_VONMIR + "/";
inline const std::string URL_APP_DESKTOP_WEB_CONTENT =
    SCHEME_APP + "://" + DOMAIN_DESKTOP_VONMIR + "/" + WEB_CONTENT + "/";
inline const std::string DOMAIN_VONMIRCLIENT = "vonmirclient";
inline const std::string URL_VONMIR_VONMIRCLIENT = SCHEME_VONMIR + "://" + DOMAIN_VONMIRCLIENT + "/";
inline const std::string URL_HTTP_DESKTOP = SCHEME_HTTP + "://" + DOMAIN_DESKTOP_VONMIR + "/";
inline const std::string DOMAIN_TMP_VONMIR = "tmp.vonmirgov.example";
inline const std::string URL_HTTP_TMP = SCHEME_HTTP + "://" + DOMAIN_TMP_VONMIR + "/";
inline const std::string DOMAIN_PIC_VONMIR = "pic.vonmirgov.example";
inline const std::string URL_HTTP_PIC = SCHEME_HTTP + "://" + DOMAIN_PIC_VONMIR + "/";
inline const std::string DOMAIN_AUDIO_VONMIR = "audio.vonmirgov.example";
inline const std::string URL_HTTP_AUDIO = SCHEME_HTTP + "://" + DOMAIN_AUDIO_VONMIR + "/";
inline const std::string DOMAIN_LOC_VONMIR = "loc.vonmirgov.example";
inline const std::string URL_HTTP_LOC = SCHEME_HTTP + "://" + DOMAIN_LOC_VONMIR + "/";
inline const std::string DOMAIN_GIFEMOTION_VONMIR = "gifemotion.vonmirgov.example";
inline const std::string URL_HTTP_GIFEMOTION = SCHEME_HTTP + "://" + DOMAIN_GIFEMOTION_VONMIR + "/";
inline const std::string DOMAIN_AVATAR_VONMIR = "avatar.vonmirgov.example";
inline const std::string URL_HTTP_AVATAR = SCHEME_HTTP + "://" + DOMAIN_AVATAR_VONMIR + "/";

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_WEB_CONSTANTS_H_
