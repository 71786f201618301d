// The page SDK's description, composed from the fragments that every handler family registers while WebKit
// initialises in a render process. A fragment is `,"<sdk>": {"<api>":"<mode>",...}` with mode "1" for a
// function the render process answers itself and "0" for one sent to the browser process; the description is
// `{"createSequenceId": "1","create": "1"` + the fragments in registration order + `}`. It is composed once, on
// the first read: a fragment registered later is never part of it.
//
// The names are the client library's exported interface and keep their spelling.
#ifndef CEF_JSAPI_RENDER_JSAPI_SDK_DESCRIPTION_H_
#define CEF_JSAPI_RENDER_JSAPI_SDK_DESCRIPTION_H_

#include <list>
#include <map>
#include <string>

#define VONMIR_JSAPI_EXPORT __attribute__((visibility("default")))

// Any thread; appends a copy of `fragment`, which is not checked.
VONMIR_JSAPI_EXPORT void __RegisterJsaipSdkItemDescription(std::string& fragment);
// The composed description, composed on the first call. Render main thread, after every registration.
VONMIR_JSAPI_EXPORT std::string __GetJsapiSdkDescriptionString();
// Any thread; records that the result of the function `api` (a bare name, no SDK name) carries `property`.
// An existing name gets `property` appended even when empty; a new name gets an empty list for an empty one.
VONMIR_JSAPI_EXPORT void __add_api_return_property(std::string api, std::string property);
// A copy of the return-property records.
VONMIR_JSAPI_EXPORT std::map<std::string, std::list<std::string>> __Sdk_Ret_Property_Map();

#endif  // CEF_JSAPI_RENDER_JSAPI_SDK_DESCRIPTION_H_
