// Element tree: structure, ids, properties and modified marks.
#include "kel-lib-xml-wrapper/src/XMLWrapper-values.h"
#include "kel-lib-xml-wrapper/src/XMLWrapper.h"

#include <algorithm>

// The new element has no parent, so the caller owns it until AttachChild puts it into a child
// list.
IElem* IElem::CreateElem(const wchar_t* name, const wchar_t* id) { return new CElem(name, id); }

// A null name or id is stored as empty text. No id is made here; MakeIdUnique fills an empty one
// once the element is attached.
CElem::CElem(const wchar_t* name, const wchar_t* id)
    : name_(name != nullptr ? name : L""), id_(id != nullptr ? id : L"")
{
}

// The child list owns its elements, so deleting an element deletes its whole subtree. The
// destructor does not unlink the element from its parent, so take it out of that list first, as
// RemoveChild does.
CElem::~CElem()
{
    if (children_)
        for (IElem* child : *children_)
            delete child;
}

// ---- child walk ------------------------------------------------------------------------------

IElem* CElem::GetFirstChild()
{
    if (!children_)
        return nullptr;
    // The cursor marks the child that GetNextChild will hand out next, not the one last returned.
    cursor_ = children_->begin();
    cursorSet_ = true;
    return GetNextChild();
}

IElem* CElem::GetNextChild()
{
    // Without cursorSet_ the iterator may be unset or belong to a list that has since been
    // emptied, so it must be tested before cursor_ is compared.
    if (!children_ || !cursorSet_ || cursor_ == children_->end())
        return nullptr;
    IElem* child = *cursor_;
    // Stepping on before returning lets the caller remove the returned child without breaking the
    // walk.
    ++cursor_;
    return child;
}

// Starts a walk without consuming a child, so the next GetNextChild returns the first one. The
// result is true for a list that exists but is empty.
bool CElem::ResetChildCursor()
{
    if (!children_)
        return false;
    cursor_ = children_->begin();
    cursorSet_ = true;
    return true;
}

size_t CElem::GetChildCount() const { return children_ ? children_->size() : 0; }

// ---- name and id -----------------------------------------------------------------------------

bool CElem::HasName(const std::wstring& name) const { return name_ == name; }

bool CElem::HasId(const std::wstring& id) const { return id_ == id; }

const std::wstring& CElem::SetId(const std::wstring& id)
{
    id_ = id;
    // Only an empty id is replaced by a made one; any other text is taken as given, even when a
    // sibling already has it.
    if (id_.empty())
        MakeIdUnique(this, true);
    modified_ = true;
    return id_;
}

const std::wstring& CElem::SetIdUnique(const std::wstring& id)
{
    id_ = id;
    // Forcing adds the position suffix even to a non-empty id, so the returned text usually
    // differs from the one passed in.
    MakeIdUnique(this, true);
    modified_ = true;
    return id_;
}

void CElem::ClearId() { id_.clear(); }

int32_t CElem::GetIdAsInt() const { return xmlvalues::ReadInt32(id_); }

// Builds an id from the present id, or the name if there is none, plus the child count of each
// ancestor from the root down, plus "_k" if a sibling has the same text. Without force an existing
// id is left alone.
void CElem::MakeIdUnique(IElem* child, bool force)
{
    auto* c = dynamic_cast<CElem*>(child);
    if (c == nullptr || (!c->id_.empty() && !force))
        return;
    if (c->id_.empty())
        c->id_ = c->name_;
    std::wstring suffix;
    // The walk goes upwards and puts each count in front, so the root's count ends up first. For
    // "b" added as third child of an element whose root parent has two children, the suffix grows
    // from ".3" to ".2.3" and the id becomes "b.2.3".
    for (const IElem* a = c->parent_; a != nullptr; a = a->GetParent())
        suffix = L"." + std::to_wstring(a->GetChildCount()) + suffix;
    c->id_ += suffix;

    const auto* parent = dynamic_cast<const CElem*>(c->parent_);
    if (parent == nullptr || !parent->children_)
        return;
    // Counts repeat after a removal, so the suffix alone is not enough. With siblings "b.2" and
    // "b.3" left, a new third "b" also becomes "b.3" and is renamed "b.3_1".
    std::wstring candidate = c->id_;
    int k = 0;
    bool clash = true;
    while (clash)
    {
        clash = false;
        for (const IElem* sibling : *parent->children_)
        {
            if (sibling != c && sibling->GetId() == candidate)
            {
                ++k;
                candidate = c->id_ + L"_" + std::to_wstring(k);
                // Each new candidate is checked against all siblings again, since one already
                // passed may hold it. The number is always added to the unnumbered id, giving
                // "_1", "_2" and not "_1_2".
                clash = true;
                break;
            }
        }
    }
    if (k > 0)
        c->id_ = candidate;
}

// ---- children --------------------------------------------------------------------------------

void CElem::EnsureChildList()
{
    // The list is made on first use, so code that reads children_ has to allow for null.
    if (!children_)
        children_ = std::make_unique<ChildList>();
}

IElem* CElem::AddChild(const wchar_t* name, int32_t id, bool force)
{
    return AddChild(name, std::to_wstring(id), force);
}

IElem* CElem::AddChild(const wchar_t* name, const wchar_t* id, bool force)
{
    // A fresh element has no parent and cannot be an ancestor, so AttachChild does not refuse it
    // and the new object is not lost.
    return AttachChild(new CElem(name, id), force);
}

IElem* CElem::AddChild(const wchar_t* name, const std::wstring& id, bool force)
{
    return AttachChild(new CElem(name, id.c_str()), force);
}

bool CElem::IsSelfOrAncestor(const IElem* element) const
{
    for (const IElem* a = this; a != nullptr; a = a->GetParent())
        if (a == element)
            return true;
    return false;
}

// Takes ownership on success. When it returns null the element still belongs to the caller, who
// has to delete it or keep it.
IElem* CElem::AttachChild(IElem* element, bool force)
{
    auto* e = dynamic_cast<CElem*>(element);
    // An element with a parent already belongs to a list that deletes it; taking it into a
    // second one (or making a loop) would delete it twice.
    if (e == nullptr || e->parent_ != nullptr || IsSelfOrAncestor(e))
        return nullptr;
    EnsureChildList();
    // Parent and list entry must be in place before MakeIdUnique runs, because it reads the parent
    // and expects the counts to include the new element.
    e->parent_ = this;
    children_->push_back(e);
    MakeIdUnique(e, force);
    modified_ = true;
    return e;
}

IElem* CElem::AddCopyOfChild(const IElem* source, bool force)
{
    if (source == nullptr)
        return nullptr;
    // The deep copy is finished before it is attached, so an element can be copied into itself or
    // into its own subtree without endless recursion.
    IElem* copy = source->Clone(force);
    IElem* attached = AttachChild(copy, force);
    // A refused copy has no other owner.
    if (attached == nullptr)
        delete copy;
    return attached;
}

void CElem::EraseFromList(const IElem* element)
{
    // Callers make sure that children_ exists. Only the list entry goes; the element itself and
    // its parent_ are left to the caller.
    for (auto it = children_->begin(); it != children_->end();)
    {
        if (*it == element)
        {
            // Erasing invalidates an iterator at this entry, so a running walk is moved to the
            // following child first.
            if (cursorSet_ && cursor_ == it)
                ++cursor_;
            it = children_->erase(it);
        }
        else
            ++it;
    }
}

bool CElem::RemoveChild(IElem* element)
{
    if (element == nullptr || !children_)
        return false;
    modified_ = true;
    // Only a direct child is deleted. The search compares pointers and does not touch the element
    // behind them.
    if (std::find(children_->begin(), children_->end(), element) == children_->end())
        return false;
    // Unlinking comes before the delete, so the list and the cursor do not refer to a destroyed
    // element.
    EraseFromList(element);
    delete element;
    return true;
}

void CElem::DeleteChildren()
{
    if (!children_)
        return;
    ChildList doomed;
    // The children are moved to a local list first, so this element already looks empty while
    // their destructors run.
    doomed.swap(*children_);
    // After the swap the old iterator refers to the local list, which is about to vanish.
    cursorSet_ = false;
    for (IElem* child : doomed)
        delete child;
}

// Empties the list without deleting the elements, so another owner must be responsible for them.
// Compare DeleteChildren, which destroys them.
void CElem::ForgetChildren()
{
    if (children_)
        children_->clear();
    cursorSet_ = false;
}

// Puts an element into this list for a time while its own parent's list may keep it too. Unlike
// AttachChild it makes no id, sets no mark and accepts an element with a parent. ReturnLent must
// follow before this element is destroyed, or both lists would delete the same object.
void CElem::Lend(IElem* element)
{
    auto* e = dynamic_cast<CElem*>(element);
    if (e == nullptr)
        return;
    EnsureChildList();
    e->parent_ = this;
    children_->push_back(e);
}

void CElem::ReturnLent(IElem* element, IElem* ownParent)
{
    auto* e = dynamic_cast<CElem*>(element);
    if (e == nullptr)
        return;
    if (children_)
        EraseFromList(e);
    // The parent is restored only if it still points here, so an element that has since been given
    // another parent keeps it.
    if (e->parent_ == this)
        e->parent_ = ownParent;
}

// The copy has no parent and belongs to the caller. Without force, non-empty ids are kept
// throughout; with force, each copied descendant gets a new suffix counted within the copy.
IElem* CElem::Clone(bool force) const
{
    auto* copy = new CElem(name_.c_str(), id_.c_str());
    CopyPropertiesTo(copy, false);
    if (children_)
    {
        const std::vector<IElem*> snapshot(children_->begin(), children_->end());
        for (const IElem* child : snapshot)
            copy->AddCopyOfChild(child, force);
    }
    return copy;
}

// Pairs children by id alone, ignoring names. A child whose id exists in the target is merged into
// the first such child, level by level; one without a match is copied with its subtree. Overwrite
// decides whether differing property texts in the target are replaced.
void CElem::MergeInto(IElem* target, bool force, bool overwrite) const
{
    if (target == nullptr)
        return;
    CopyPropertiesTo(target, overwrite);
    if (!children_)
        return;
    // The children to visit are fixed beforehand, so copies added to a target within the same tree
    // cannot lengthen this walk.
    const std::vector<IElem*> snapshot(children_->begin(), children_->end());
    for (const IElem* child : snapshot)
    {
        IElem* match = target->FindChild(nullptr, child->GetId().c_str());
        if (match != nullptr)
        {
            // When an element is merged into itself, a child can find itself as the match and has
            // nothing to take over.
            if (match != child)
                child->MergeInto(match, force, overwrite);
        }
        else
            target->AddCopyOfChild(child, force);
    }
}

// Tests this element first, then each subtree in list order, so the first hit in document order
// wins. Name and id must both agree.
IElem* CElem::FindDescendant(const std::wstring& name, const std::wstring& id)
{
    if (id_ == id && name_ == name)
        return this;
    if (children_)
        for (IElem* child : *children_)
            if (IElem* found = child->FindDescendant(name, id))
                return found;
    return nullptr;
}

// Drops children and properties but keeps name, id and place in the parent.
void CElem::Clear()
{
    if (children_)
    {
        DeleteChildren();
        modified_ = true;
    }
    if (properties_)
    {
        properties_->clear();
        modified_ = true;
    }
}

void CElem::GetChildren(std::vector<IElem*>& out) const
{
    // Appends to what the vector already holds. The pointers stay owned by this element.
    if (children_)
        out.insert(out.end(), children_->begin(), children_->end());
}

void CElem::AppendChildrenTo(std::vector<IElem*>& out) const { GetChildren(out); }

// A null name or id means "do not compare", so two nulls return the first child. If several match,
// the earliest in the list wins.
IElem* CElem::FindChild(const wchar_t* name, const wchar_t* id) const
{
    if (!children_)
        return nullptr;
    for (IElem* child : *children_)
        if ((name == nullptr || child->HasName(name)) && (id == nullptr || child->GetId() == id))
            return child;
    return nullptr;
}

IElem* CElem::FindParentNamed(const std::wstring& name) const
{
    // The search starts at the parent, so the element's own name does not count.
    for (IElem* a = parent_; a != nullptr; a = a->GetParent())
        if (a->HasName(name))
            return a;
    return nullptr;
}

bool CElem::IsModified() const
{
    if (modified_)
        return true;
    // A change marks just the element it happens in; asking the descendants here is what makes it
    // visible higher up.
    if (children_)
        for (const IElem* child : *children_)
            if (child->IsModified())
                return true;
    return false;
}

void CElem::ClearModified()
{
    modified_ = false;
    // The whole subtree has to be cleared, since one mark left below would keep IsModified true.
    if (children_)
        for (IElem* child : *children_)
            child->ClearModified();
}

IElem* CElem::AddNumberedChild(const wchar_t* name)
{
    // The count is read before the child is attached: with three children the new id is "4". As it
    // is not empty and force is false, no suffix is added.
    return AddChild(name, static_cast<int32_t>(GetChildCount() + 1), false);
}

uint32_t CElem::IndexOfChild(const IElem* element) const
{
    if (children_)
    {
        uint32_t index = 0;
        for (const IElem* child : *children_)
        {
            if (child == element)
                return index;
            ++index;
        }
    }
    // The largest 32-bit value stands for "not found".
    return 0xFFFFFFFFu;
}

IElem* CElem::GetChildAt(int32_t index) const
{
    if (!children_ || children_->empty())
        return nullptr;
    // A negative index gives the first child, while one past the end gives null.
    if (index < 0)
        return children_->front();
    if (static_cast<size_t>(index) >= children_->size())
        return nullptr;
    return *std::next(children_->begin(), index);
}

uint32_t CElem::GetIndexInParent() const
{
    const auto* parent = dynamic_cast<const CElem*>(parent_);
    return parent == nullptr ? 0xFFFFFFFFu : parent->IndexOfChild(this);
}

IElem* CElem::FindChildByNameAndId(const std::wstring& name, const std::wstring& id) const
{
    return FindChild(name.c_str(), id.c_str());
}

IElem* CElem::FindChildByName(const std::wstring& name) const { return FindChild(name.c_str(), nullptr); }

IElem* CElem::FindChildById(const std::wstring& id) const { return FindChild(nullptr, id.c_str()); }

IElem* CElem::GetChildFromEnd(int32_t n) const
{
    if (!children_ || children_->empty())
        return nullptr;
    // Counts back from the last child and stops at the first. With children A, B, C, n = 0 gives
    // C, 1 gives B and 5 still gives A; a negative n gives C.
    auto it = std::prev(children_->end());
    for (; n > 0 && it != children_->begin(); --n)
        --it;
    return *it;
}

IElem* CElem::GetDescendantAtDepth(IElem* element, int32_t depth)
{
    for (; element != nullptr && depth > 0; --depth)
    {
        const auto* e = dynamic_cast<const CElem*>(element);
        // GetChildAt leaves the child cursor alone, whereas GetFirstChild would restart a walk
        // that may be in progress.
        element = e != nullptr ? e->GetChildAt(0) : element->GetFirstChild();
    }
    return element;
}

bool CElem::IsIdUniqueAmongSiblings(const IElem* element, const std::wstring& id)
{
    if (element == nullptr)
        return true;
    const auto* parent = dynamic_cast<const CElem*>(element->GetParent());
    if (parent == nullptr || !parent->children_)
        return true;
    // The element itself is skipped, so its present id does not clash with itself.
    for (const IElem* sibling : *parent->children_)
        if (sibling != element && sibling->GetId() == id)
            return false;
    return true;
}

IElem* CElem::GetPathFromRoot(IElem* element, std::vector<IElem*>& path)
{
    if (element == nullptr)
        return nullptr;
    std::vector<IElem*> chain;
    IElem* cur = element;
    while (cur->GetParent() != nullptr)
    {
        chain.push_back(cur);
        cur = cur->GetParent();
    }
    // The chain was gathered upwards, so it is inserted in reverse, ahead of earlier entries. For
    // B under A under root R, the path gains A, B and R is returned, not listed; a root alone adds
    // nothing.
    path.insert(path.begin(), chain.rbegin(), chain.rend());
    return cur;
}

// ---- properties ------------------------------------------------------------------------------

std::wstring* CElem::Slot(const std::wstring& name)
{
    // Null means that the property is absent, which differs from one present with an empty text.
    if (!properties_)
        return nullptr;
    auto it = properties_->find(name);
    return it == properties_->end() ? nullptr : &it->second;
}

// Slot changes nothing itself, so the cast only lets const and non-const lookups share it.
const std::wstring* CElem::GetProperty(const std::wstring& name) const { return const_cast<CElem*>(this)->Slot(name); }

void CElem::SetProperty(const wchar_t* name, const wchar_t* text, bool overwrite)
{
    // Both texts are copied first, so the arguments may point into the very property being
    // replaced.
    const std::wstring key = name != nullptr ? name : L"";
    const std::wstring value = text != nullptr ? text : L"";
    if (!properties_)
        properties_ = std::make_unique<PropertyMap>();
    auto it = properties_->find(key);
    bool changed = true;
    if (it != properties_->end())
    {
        // Without overwrite a differing text wins over the new one, and the element is not marked.
        if (it->second != value && !overwrite)
            return;
        changed = it->second != value;
        it->second = value;
    }
    else
        properties_->emplace(key, value);
    // Storing a text marks the element; storing an empty text marks it only when that changes
    // something, and never takes back the mark of an earlier change.
    if (!value.empty() || changed)
        modified_ = true;
}

bool CElem::RemoveProperty(const std::wstring& name)
{
    if (!properties_ || properties_->erase(name) == 0)
        return false;
    modified_ = true;
    return true;
}

bool CElem::ClearProperties()
{
    if (properties_)
    {
        properties_->clear();
        modified_ = true;
    }
    return false;
}

const std::wstring& CElem::SetPropertyText(const std::wstring& name, const std::wstring& text)
{
    if (std::wstring* slot = Slot(name))
    {
        // An equal text leaves the mark alone, unlike SetProperty, which marks the element when
        // any non-empty text is stored.
        if (*slot != text)
        {
            *slot = text;
            modified_ = true;
        }
        return *slot;
    }
    // The name is known to be absent here, so passing false cannot block the store and the
    // following Slot finds it.
    SetProperty(name.c_str(), text.c_str(), false);
    return *Slot(name);
}

void CElem::CopyPropertyTo(IElem* target, const wchar_t* name, bool overwrite) const
{
    if (target == nullptr || name == nullptr)
        return;
    if (const std::wstring* text = GetProperty(name))
    {
        const std::wstring copy = *text; // the target may be this element
        target->SetProperty(name, copy.c_str(), overwrite);
    }
}

void CElem::CopyPropertiesTo(IElem* target, bool overwrite) const
{
    if (target == nullptr || !properties_)
        return;
    for (const auto& [name, text] : *properties_)
        target->SetProperty(name.c_str(), text.c_str(), overwrite);
}

bool CElem::SamePropertiesAs(const IElem* other) const
{
    if (other == nullptr)
        return false;
    const PropertyMap* mine = properties_.get();
    const PropertyMap* theirs = other->GetProperties();
    if (mine == theirs)
        return true;
    // With equal sizes one direction is enough: if each name here is found there, the other map
    // has no room for an extra one.
    if (mine == nullptr || theirs == nullptr || mine->size() != theirs->size())
        return false;
    for (const auto& [name, text] : *mine)
    {
        auto it = theirs->find(name);
        if (it == theirs->end() || it->second != text)
            return false;
    }
    return true;
}

std::wstring& CElem::GetPropertyOrEmpty(std::wstring& out, const std::wstring& name) const
{
    const std::wstring* text = GetProperty(name);
    out = text != nullptr ? *text : std::wstring();
    return out;
}

std::wstring& CElem::GetPropertyOr(std::wstring& out, const std::wstring& name, const std::wstring& defaultText) const
{
    const std::wstring* text = GetProperty(name);
    out = text != nullptr ? *text : defaultText;
    return out;
}

const std::wstring& CElem::PrependToProperty(const wchar_t* name, const wchar_t* prefix)
{
    const std::wstring key = name != nullptr ? name : L"";
    std::wstring text = prefix != nullptr ? prefix : L"";
    if (const std::wstring* old = GetProperty(key))
    {
        text += *old;
        // The old text must go first, because SetProperty without overwrite would keep it. It is
        // already part of the new text: prefix "a" on "b" stores "ab".
        RemoveProperty(key);
    }
    SetProperty(key.c_str(), text.c_str(), false);
    return *Slot(key);
}
