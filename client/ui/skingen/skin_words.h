#pragma once
// Words the default skin draws into a picture that a window also says in a text of its own: one
// name for one thing. The catalogs hold the window's text; the skin's test compares the two.
#include <string_view>

namespace skinwords {

// English, Simplified and Traditional Chinese; a line break splits a word too wide for one line.
struct Words {
  const char* english;
  const char* simplified;
  const char* traditional;
};

struct KeyedWords {
  const char* key;
  Words words;
};

// The words of the module views' toolbar buttons, by the button's skin key: the generator draws
// each button from its entry here.
inline constexpr KeyedWords kToolbarWords[] = {
    {"ToolBar.Export", {"Export", "导出", "匯出"}},
    {"ToolBar.LinkMan", {"Link Card", "关联名片", "關聯名片"}},
    {"ToolBar.Dial", {"Dial", "拨号", "撥號"}},
    {"ToolBar.Delete", {"Delete", "删除", "刪除"}},
    {"ToolBar.DeleteAll", {"Delete All", "全部删除", "全部刪除"}},
    {"ToolBar.SaveVoiceRec", {"Save As", "另存为", "另存為"}},
    {"ToolBar.ChangeName", {"Rename", "重命名", "重新命名"}},
    {"ToolBar.Backup", {"Backup", "备份", "備份"}},
    {"ToolBar.NewFolder", {"New\nCategory", "新建分类", "新增分類"}},
    {"ToolBar.NewLinkMan", {"New Card", "新建名片", "新增名片"}},
    {"ToolBar.Edit", {"Edit", "编辑", "編輯"}},
    {"ToolBar.Recover", {"Restore", "恢复", "還原"}},
    {"ToolBar.Search", {"Search", "搜索", "搜尋"}},
    {"ToolBar.NewSMS", {"New", "写短信", "寫簡訊"}},
    {"ToolBar.WriteBackSMS", {"Reply", "回复", "回覆"}},
    {"ToolBar.ForwardSMS", {"Forward", "转发", "轉寄"}},
    // The SMS centre's usage button: the box it opens is captioned "Sms Usage".
    {"ToolBar.FeeSMS", {"SMS\nUsage", "短信用量", "簡訊用量"}},
    {"ToolBar.ExportSMS", {"Export", "导出", "匯出"}},
    {"ToolBar.HelpSMS", {"Help", "帮助", "說明"}},
    {"ToolBar.NewCreate", {"New", "新建", "新增"}},
};

// The words of the toolbar button with the skin key, null for none.
constexpr const Words* FindToolbarWords(std::string_view key) {
  for (const KeyedWords& entry : kToolbarWords)
    if (key == entry.key) return &entry.words;
  return nullptr;
}

}  // namespace skinwords
