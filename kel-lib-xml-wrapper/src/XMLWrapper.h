#pragma once
// An in-memory tree of named elements with text properties (IElem / CElem), and the XML document
// wrapper (IXMLWrapper) that reads such a tree from a document in the compact "e"/"p" form and
// writes it back. Properties are texts; the typed operations store numbers, flags, hexadecimal
// values, lists, sets and tables as texts and read them back.
//
// Ownership: an element owns its children and deletes them with itself. An element that already
// has a parent cannot be attached anywhere else (AttachChild returns null), so no element can end
// up in two child lists and be deleted twice.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IElem
{
public:
    using PropertyMap = std::map<std::wstring, std::wstring>;
    using TextList = std::vector<std::wstring>;
    using TextSet = std::set<std::wstring>;
    using TextTable = std::vector<std::vector<std::wstring>>;
    using UIntList = std::vector<uint32_t>;
    using UIntSet = std::set<uint32_t>;

    static IElem* CreateElem(const wchar_t* name, const wchar_t* id);

    virtual ~IElem() = default;

    // Child walk with the element's own cursor.
    virtual IElem* GetFirstChild() = 0;
    virtual IElem* GetNextChild() = 0;
    virtual size_t GetChildCount() const = 0;

    virtual bool HasName(const std::wstring& name) const = 0;
    virtual const std::wstring& GetName() const = 0;
    virtual const std::wstring& GetId() const = 0;
    // An empty id is rebuilt from the name (id rule with force); marks the element.
    virtual const std::wstring& SetId(const std::wstring& id) = 0;
    virtual bool HasId(const std::wstring& id) const = 0;
    // Empties the id; no mark, no id rule.
    virtual void ClearId() = 0;
    virtual int32_t GetIdAsInt() const = 0;

    // New child appended at the end. An empty (or null) id is derived from the name and the
    // ancestors' child counts; force applies that suffix to a given id as well.
    virtual IElem* AddChild(const wchar_t* name, int32_t id, bool force = false) = 0;
    virtual IElem* AddChild(const wchar_t* name, const wchar_t* id, bool force = false) = 0;
    virtual IElem* AddChild(const wchar_t* name, const std::wstring& id, bool force = false) = 0;
    // Appends an element that has no parent yet; null (nothing changes) for a null element, one
    // that is not a CElem, one that already has a parent, or this element or one of its ancestors.
    virtual IElem* AttachChild(IElem* element, bool force = false) = 0;
    virtual IElem* AddCopyOfChild(const IElem* source, bool force = false) = 0;
    // Deletes the child; false (but marked when there is a child list) when it is not a child.
    virtual bool RemoveChild(IElem* element) = 0;
    virtual IElem* Clone(bool force = false) const = 0;
    virtual void CopyPropertyTo(IElem* target, const wchar_t* name, bool overwrite) const = 0;
    virtual void CopyPropertiesTo(IElem* target, bool overwrite) const = 0;
    virtual void MergeInto(IElem* target, bool force, bool overwrite) const = 0;
    virtual const PropertyMap* GetProperties() const = 0;
    virtual bool SamePropertiesAs(const IElem* other) const = 0;

    // Typed stores that keep an existing text; they return the text stored afterwards.
    virtual const std::wstring& AddPropertyUInt64(const wchar_t* name, uint64_t value) = 0;
    virtual const std::wstring& AddPropertyUInt(const wchar_t* name, uint32_t value) = 0;
    virtual const std::wstring& AddPropertyBool(const wchar_t* name, bool value) = 0;
    virtual const std::wstring& AddPropertyFloat(const wchar_t* name, float value, int32_t precision) = 0;
    virtual const std::wstring& AddPropertyDouble(const wchar_t* name, double value, int32_t precision) = 0;
    virtual const std::wstring& AddPropertyInt(const wchar_t* name, int32_t value) = 0;

    // Stores the text, replacing a different one only with overwrite. Marks the element when the
    // text is not empty or when the stored text changed; never clears the mark.
    virtual void SetProperty(const wchar_t* name, const wchar_t* text, bool overwrite) = 0;
    virtual bool RemoveProperty(const std::wstring& name) = 0;

    virtual std::wstring& GetPropertyOrEmpty(std::wstring& out, const std::wstring& name) const = 0;
    virtual std::wstring& GetPropertyOr(std::wstring& out, const std::wstring& name,
                                        const std::wstring& defaultText) const = 0;
    // Collections are stored joined by "," (tables: rows joined by ";"), without escaping.
    virtual void GetPropertyTable(const std::wstring& name, TextTable& table, bool allowDuplicates) const = 0;
    virtual void GetPropertyUIntList(const std::wstring& name, UIntList& out, bool allowDuplicates) const = 0;
    virtual void GetPropertyUIntSet(const std::wstring& name, UIntSet& out) const = 0;
    virtual void GetPropertyTextList(const std::wstring& name, TextList& out, bool allowDuplicates) const = 0;
    virtual void GetPropertyTextSet(const std::wstring& name, TextSet& out) const = 0;
    virtual void SetPropertyTable(const std::wstring& name, const TextTable& table) = 0;
    virtual void SetPropertyUIntList(const std::wstring& name, const UIntList& values) = 0;
    virtual void SetPropertyUIntSet(const std::wstring& name, const UIntSet& values) = 0;
    virtual void SetPropertyTextList(const std::wstring& name, const TextList& values) = 0;
    virtual void SetPropertyTextSet(const std::wstring& name, const TextSet& values) = 0;

    // Typed reads: the stored text, or null (out value untouched) when the property is missing.
    virtual const std::wstring* GetPropertyBool(const std::wstring& name, bool& out) const = 0;
    virtual const std::wstring* GetPropertyDouble(const std::wstring& name, double& out) const = 0;
    virtual const std::wstring* GetPropertyFloat(const std::wstring& name, float& out) const = 0;
    virtual const std::wstring* GetPropertyUInt64(const std::wstring& name, uint64_t& out) const = 0;
    virtual const std::wstring* GetPropertyUInt(const std::wstring& name, uint32_t& out) const = 0;
    virtual const std::wstring* GetPropertyInt(const std::wstring& name, int32_t& out) const = 0;
    // Valid until the property is changed or removed.
    virtual const std::wstring* GetProperty(const std::wstring& name) const = 0;
    virtual const std::wstring* GetPropertyHex64(const std::wstring& name, uint64_t& out) const = 0;
    virtual const std::wstring* GetPropertyHex32(const std::wstring& name, uint32_t& out) const = 0;

    // Typed stores that replace; they return the stored text.
    virtual const std::wstring& SetPropertyBool(const std::wstring& name, bool value) = 0;
    virtual const std::wstring& SetPropertyDouble(const std::wstring& name, double value, int32_t precision) = 0;
    virtual const std::wstring& SetPropertyFloat(const std::wstring& name, float value, int32_t precision) = 0;
    virtual const std::wstring& SetPropertyUInt64(const std::wstring& name, uint64_t value) = 0;
    virtual const std::wstring& SetPropertyUInt(const std::wstring& name, uint32_t value) = 0;
    virtual const std::wstring& SetPropertyInt(const std::wstring& name, int32_t value) = 0;
    // Replaces the text when it differs (and marks the element).
    virtual const std::wstring& SetPropertyText(const std::wstring& name, const std::wstring& text) = 0;
    virtual const std::wstring& SetPropertyHex64(const std::wstring& name, uint64_t value) = 0;
    virtual const std::wstring& SetPropertyHex32(const std::wstring& name, uint32_t value) = 0;

    // Depth first, this element before its children.
    virtual IElem* FindDescendant(const std::wstring& name, const std::wstring& id) = 0;
    virtual const std::wstring& PrependToProperty(const wchar_t* name, const wchar_t* prefix) = 0;
    // Deletes the children and removes the properties (the list and the map stay).
    virtual void Clear() = 0;
    virtual void GetChildren(std::vector<IElem*>& out) const = 0;
    virtual void AppendChildrenTo(std::vector<IElem*>& out) const = 0;
    // First child with the name and the id; a null argument matches everything.
    virtual IElem* FindChild(const wchar_t* name, const wchar_t* id) const = 0;
    virtual IElem* GetParent() const = 0;
    virtual IElem* FindParentNamed(const std::wstring& name) const = 0;
    virtual const std::wstring& SetIdUnique(const std::wstring& id) = 0;
    // This element's mark or that of any descendant.
    virtual bool IsModified() const = 0;
    virtual void ClearModified() = 0;
};

class CElem : public IElem
{
public:
    using ChildList = std::list<IElem*>;

    CElem(const wchar_t* name, const wchar_t* id);
    ~CElem() override;
    CElem(const CElem&) = delete;
    CElem& operator=(const CElem&) = delete;

    IElem* GetFirstChild() override;
    IElem* GetNextChild() override;
    size_t GetChildCount() const override;
    bool HasName(const std::wstring& name) const override;
    const std::wstring& GetName() const override { return name_; }
    const std::wstring& GetId() const override { return id_; }
    const std::wstring& SetId(const std::wstring& id) override;
    bool HasId(const std::wstring& id) const override;
    void ClearId() override;
    int32_t GetIdAsInt() const override;
    IElem* AddChild(const wchar_t* name, int32_t id, bool force = false) override;
    IElem* AddChild(const wchar_t* name, const wchar_t* id, bool force = false) override;
    IElem* AddChild(const wchar_t* name, const std::wstring& id, bool force = false) override;
    IElem* AttachChild(IElem* element, bool force = false) override;
    IElem* AddCopyOfChild(const IElem* source, bool force = false) override;
    bool RemoveChild(IElem* element) override;
    IElem* Clone(bool force = false) const override;
    void CopyPropertyTo(IElem* target, const wchar_t* name, bool overwrite) const override;
    void CopyPropertiesTo(IElem* target, bool overwrite) const override;
    void MergeInto(IElem* target, bool force, bool overwrite) const override;
    const PropertyMap* GetProperties() const override { return properties_.get(); }
    bool SamePropertiesAs(const IElem* other) const override;

    const std::wstring& AddPropertyUInt64(const wchar_t* name, uint64_t value) override;
    const std::wstring& AddPropertyUInt(const wchar_t* name, uint32_t value) override;
    const std::wstring& AddPropertyBool(const wchar_t* name, bool value) override;
    const std::wstring& AddPropertyFloat(const wchar_t* name, float value, int32_t precision) override;
    const std::wstring& AddPropertyDouble(const wchar_t* name, double value, int32_t precision) override;
    const std::wstring& AddPropertyInt(const wchar_t* name, int32_t value) override;
    void SetProperty(const wchar_t* name, const wchar_t* text, bool overwrite) override;
    bool RemoveProperty(const std::wstring& name) override;

    std::wstring& GetPropertyOrEmpty(std::wstring& out, const std::wstring& name) const override;
    std::wstring& GetPropertyOr(std::wstring& out, const std::wstring& name,
                                const std::wstring& defaultText) const override;
    void GetPropertyTable(const std::wstring& name, TextTable& table, bool allowDuplicates) const override;
    void GetPropertyUIntList(const std::wstring& name, UIntList& out, bool allowDuplicates) const override;
    void GetPropertyUIntSet(const std::wstring& name, UIntSet& out) const override;
    void GetPropertyTextList(const std::wstring& name, TextList& out, bool allowDuplicates) const override;
    void GetPropertyTextSet(const std::wstring& name, TextSet& out) const override;
    void SetPropertyTable(const std::wstring& name, const TextTable& table) override;
    void SetPropertyUIntList(const std::wstring& name, const UIntList& values) override;
    void SetPropertyUIntSet(const std::wstring& name, const UIntSet& values) override;
    void SetPropertyTextList(const std::wstring& name, const TextList& values) override;
    void SetPropertyTextSet(const std::wstring& name, const TextSet& values) override;

    const std::wstring* GetPropertyBool(const std::wstring& name, bool& out) const override;
    const std::wstring* GetPropertyDouble(const std::wstring& name, double& out) const override;
    const std::wstring* GetPropertyFloat(const std::wstring& name, float& out) const override;
    const std::wstring* GetPropertyUInt64(const std::wstring& name, uint64_t& out) const override;
    const std::wstring* GetPropertyUInt(const std::wstring& name, uint32_t& out) const override;
    const std::wstring* GetPropertyInt(const std::wstring& name, int32_t& out) const override;
    const std::wstring* GetProperty(const std::wstring& name) const override;
    const std::wstring* GetPropertyHex64(const std::wstring& name, uint64_t& out) const override;
    const std::wstring* GetPropertyHex32(const std::wstring& name, uint32_t& out) const override;

    const std::wstring& SetPropertyBool(const std::wstring& name, bool value) override;
    const std::wstring& SetPropertyDouble(const std::wstring& name, double value, int32_t precision) override;
    const std::wstring& SetPropertyFloat(const std::wstring& name, float value, int32_t precision) override;
    const std::wstring& SetPropertyUInt64(const std::wstring& name, uint64_t value) override;
    const std::wstring& SetPropertyUInt(const std::wstring& name, uint32_t value) override;
    const std::wstring& SetPropertyInt(const std::wstring& name, int32_t value) override;
    const std::wstring& SetPropertyText(const std::wstring& name, const std::wstring& text) override;
    const std::wstring& SetPropertyHex64(const std::wstring& name, uint64_t value) override;
    const std::wstring& SetPropertyHex32(const std::wstring& name, uint32_t value) override;

    IElem* FindDescendant(const std::wstring& name, const std::wstring& id) override;
    const std::wstring& PrependToProperty(const wchar_t* name, const wchar_t* prefix) override;
    void Clear() override;
    void GetChildren(std::vector<IElem*>& out) const override;
    void AppendChildrenTo(std::vector<IElem*>& out) const override;
    IElem* FindChild(const wchar_t* name, const wchar_t* id) const override;
    IElem* GetParent() const override { return parent_; }
    IElem* FindParentNamed(const std::wstring& name) const override;
    const std::wstring& SetIdUnique(const std::wstring& id) override;
    bool IsModified() const override;
    void ClearModified() override;

    // ---- not on the interface ----
    IElem* AddNumberedChild(const wchar_t* name);
    void DeleteChildren();
    bool ClearProperties();
    // 0xFFFFFFFF when absent.
    uint32_t IndexOfChild(const IElem* element) const;
    // An index below 0 gives the first child.
    IElem* GetChildAt(int32_t index) const;
    uint32_t GetIndexInParent() const;
    IElem* FindChildByNameAndId(const std::wstring& name, const std::wstring& id) const;
    IElem* FindChildByName(const std::wstring& name) const;
    IElem* FindChildById(const std::wstring& id) const;
    // The child n places before the last (0: the last), stopping at the first.
    IElem* GetChildFromEnd(int32_t n) const;
    bool ResetChildCursor();
    static IElem* GetDescendantAtDepth(IElem* element, int32_t depth);
    static bool IsIdUniqueAmongSiblings(const IElem* element, const std::wstring& id);
    // Inserts at the front of path the element and its ancestors below the root (so the path reads
    // from the root's child down to the element) and returns the root.
    static IElem* GetPathFromRoot(IElem* element, std::vector<IElem*>& path);
    // The id rule: derives an id from the name (empty id) and the ancestors' child counts (empty
    // id or force), then makes it unique among the siblings with "_1", "_2", ...
    static void MakeIdUnique(IElem* child, bool force);

    // The child list, or null before the first child (the wrapper writes and lends through it).
    const ChildList* GetChildList() const { return children_.get(); }
    void EnsureChildList();
    // Puts an element that belongs to another tree into this child list without owning it; the
    // element's parent link names this element until ReturnLent gives it back its own parent.
    void Lend(IElem* element);
    void ReturnLent(IElem* element, IElem* ownParent);
    // Empties the child list without deleting the children.
    void ForgetChildren();

private:
    void SetParent(IElem* parent) { parent_ = parent; }
    bool IsSelfOrAncestor(const IElem* element) const;
    void EraseFromList(const IElem* element);
    std::wstring* Slot(const std::wstring& name);

    IElem* parent_ = nullptr;
    std::unique_ptr<ChildList> children_;
    std::unique_ptr<PropertyMap> properties_;
    std::wstring name_;
    std::wstring id_;
    ChildList::iterator cursor_;
    bool cursorSet_ = false;
    bool modified_ = false;
};

// The XML document wrapper. Factories hand over a new wrapper; release it with delete.
class IXMLWrapper
{
public:
    // Parses the file; on failure the wrapper has a null root (the reason is logged).
    static IXMLWrapper* createFromFile(const std::wstring& path, const std::wstring& rootName);
    // A new root that holds the lent element (which stays in its own tree and is given back its
    // parent link when the wrapper is released); no element: an empty tree.
    static IXMLWrapper* createFromElem(IElem* element, const std::wstring& rootName);
    static IXMLWrapper* createFromMemory(const char* buffer, int32_t length, const std::wstring& rootName);
    static IXMLWrapper* createNew(const std::wstring& rootName);

    virtual ~IXMLWrapper() = default;

    virtual void GetChildIds(IElem* element, std::vector<std::wstring>& ids) = 0;
    // In-place updates of the held document from the tree (the document is not saved).
    virtual void UpdateDocProperty(IElem* element, const std::wstring& name, const std::wstring& text) = 0;
    virtual void SyncDocElement(IElem* element, bool recursive, bool attributesOnly) = 0;
    // Writes the held document to the file it was read from.
    virtual bool SaveDoc() = 0;
    virtual std::wstring GetDocUrl() const = 0;
    virtual std::wstring GetDocFilePath() const = 0;
    // Writes the file at sourcePath (when given) or the held document to path.
    virtual bool SaveDocTo(const std::wstring& path, const std::wstring& sourcePath) = 0;
    virtual bool SaveTreeToSource() = 0;
    // Writes a new document built from the tree; with reRead it becomes the held document. The
    // file is replaced only once the whole document is written; the modified marks are cleared
    // only when the write succeeded.
    virtual bool SaveToFile(const std::wstring& path, bool reRead) = 0;
    // The buffer in the slot (if any, allocated by an earlier call) is released with delete[] and
    // replaced by a new[] buffer holding the document (no terminator); the caller owns it.
    virtual bool SaveToMemory(uint8_t*& buffer, uint32_t& length, bool reRead) = 0;
    virtual IElem* GetRoot() = 0;
    virtual int32_t ReplaceRootContent(const IElem* source) = 0;
    // 0: the wrapper owns the whole tree; 1: the root's children are borrowed; 2: the root is.
    virtual void SetRootMode(int32_t mode) = 0;
};
