#pragma once
// The control ids of the dynamic-DNS target editor's template (res/templates/dialog-151.json).
// Code names a control of that template only through these.
namespace tarvelle::ddns_target_dialog_ids {

inline constexpr int kTemplate = 151;

inline constexpr int kName = 1210;
inline constexpr int kService = 1211;
inline constexpr int kServer = 1212;
inline constexpr int kHosts = 1213;
inline constexpr int kUser = 1214;
inline constexpr int kSecret = 1215;
inline constexpr int kZone = 1216;
inline constexpr int kTtl = 1217;
inline constexpr int kAlgorithm = 1218;

}  // namespace tarvelle::ddns_target_dialog_ids
