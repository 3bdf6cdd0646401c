#pragma once
// The ids every template gives its standard buttons. TemplateDialog closes a dialog through them:
// kOk accepts it, kCancel rejects it, whatever their captions say.
namespace tarvelle::standard_ids {

inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;

}  // namespace tarvelle::standard_ids
