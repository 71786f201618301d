/*
 * Two independent stores built up by registration calls: pieces of JSON text that are joined into
 * one string, and property names listed per function name. Each store is a pointer that stays null
 * until something first needs it, so registrants may run before this unit's other statics exist.
 * The string is fixed by its first reader, while the property records can be read and extended at
 * any time.
 */
#include "cef_jsapi/render/jsapi_sdk_description.h"

#include <mutex>

namespace {

// Created on first use and never freed, so that registrations made during static destruction still work.
std::list<std::string>* g_list_jsapi_sdk_item_description = nullptr;
std::map<std::string, std::list<std::string>>* g_sdk_ret_property_map = nullptr;

// 38 bytes: the two synchronous root functions, with a blank after each colon unlike the fragments.
const char kRootOpening[] = "{\"createSequenceId\": \"1\",\"create\": \"1\"";

}  // namespace

void __RegisterJsaipSdkItemDescription(std::string& fragment) {
  static std::mutex lock_;
  std::lock_guard<std::mutex> guard(lock_);
  if (!g_list_jsapi_sdk_item_description)
    g_list_jsapi_sdk_item_description = new std::list<std::string>();
  g_list_jsapi_sdk_item_description->push_back(fragment);
}

std::string __GetJsapiSdkDescriptionString() {
  static std::string g_root_sdk_string;
  // Empty doubles as "not composed yet", since the opening alone makes the result non-empty. With
  // no fragments it is the two root functions and the closing brace.
  if (g_root_sdk_string.empty()) {
    std::string composed = kRootOpening;
    if (g_list_jsapi_sdk_item_description) {
      // Nothing is put between fragments: each brings its own leading comma, as in `,"net":
      // {"rpc":"1"}`.
      for (const std::string& fragment : *g_list_jsapi_sdk_item_description)
        composed += fragment;
    }
    composed += "}";
    g_root_sdk_string = composed;
  }
  return g_root_sdk_string;
}

void __add_api_return_property(std::string api, std::string property) {
  static std::mutex lock_;
  std::lock_guard<std::mutex> guard(lock_);
  if (!g_sdk_ret_property_map)
    g_sdk_ret_property_map = new std::map<std::string, std::list<std::string>>();
  auto entry = g_sdk_ret_property_map->find(api);
  if (entry != g_sdk_ret_property_map->end()) {
    entry->second.push_back(property);
    return;
  }
  // operator[] creates the entry even when there is no property to add, so the name is on record
  // and later calls take the branch above. ("f", "") then ("f", "x") leaves one item, the reverse
  // order two.
  std::list<std::string>& properties = (*g_sdk_ret_property_map)[api];
  if (!property.empty())
    properties.push_back(property);
}

std::map<std::string, std::list<std::string>> __Sdk_Ret_Property_Map() {
  if (!g_sdk_ret_property_map)
    g_sdk_ret_property_map = new std::map<std::string, std::list<std::string>>();
  return *g_sdk_ret_property_map;
}
