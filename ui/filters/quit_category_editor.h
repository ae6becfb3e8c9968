#pragma once
// The open category-tab editor as the quit sees it (the quit gate holds it while the editor is
// open; the category editor's page hands it out when it opens one).

namespace qm {

class QuitCategoryEditor {
public:
    virtual ~QuitCategoryEditor() = default;
    // Whether any tab row's name input holds an uncommitted input-method composition.
    virtual bool name_composing() const = 0;
    // Holds back (true) or allows again (false) its edits; true drops a drag or inline edit.
    virtual void set_exit_lock(bool locked) = 0;
};

}  // namespace qm
