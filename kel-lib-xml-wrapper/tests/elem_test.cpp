// Element tree: ids, ownership, properties, marks and navigation.
#include "kel-lib-xml-wrapper/src/XMLWrapper.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Tests a tree of elements in which a parent holds its children, the root is held by a smart
// pointer, and the tests work through the raw pointers that AddChild returns. Those pointers serve
// only while their element stays in the tree, so the root has to outlive them. Adding, attaching,
// removing, merging and cloning change the shape; ids, parents, counts and the child cursor are
// then read back to see that they agree. The modified mark is shared by these paths, which is why
// several tests call ClearModified first and then look at the effect of a single step.
std::unique_ptr<CElem> MakeRoot() { return std::make_unique<CElem>(L"", L""); }

// A derived id is the name followed by the child count of each ancestor, topmost first, with the
// new element already counted. The third child of the root therefore gets sec.3, and nested gets
// key.4.1: four children in the root, one in first.
TEST(ElemIdRule, EmptyIdsAreDerivedFromNameAndAncestorCounts)
{
    auto root = MakeRoot();
    root->AddChild(L"a", L"x");
    root->AddChild(L"b", L"y");
    IElem* first = root->AddChild(L"sec", nullptr);
    EXPECT_EQ(first->GetId(), L"sec.3");
    IElem* second = root->AddChild(L"sec", nullptr);
    EXPECT_EQ(second->GetId(), L"sec.4");
    IElem* nested = first->AddChild(L"key", L"");
    EXPECT_EQ(nested->GetId(), L"key.4.1");
}

TEST(ElemIdRule, ExplicitIdsAreKeptUnlessForced)
{
    auto root = MakeRoot();
    IElem* parent = root->AddChild(L"p", L"1");
    IElem* a = parent->AddChild(L"k", L"7");
    IElem* b = parent->AddChild(L"k", L"7");
    EXPECT_EQ(a->GetId(), L"7");
    EXPECT_EQ(b->GetId(), L"7") << "no force: a duplicate id stays";
    // Force treats the given id as the base in place of the name: p is the only child of the root
    // and this is its third child, so 9 becomes 9.1.3.
    EXPECT_EQ(parent->AddChild(L"k", L"9", true)->GetId(), L"9.1.3");
}

TEST(ElemIdRule, ForcedIdThatClashesCountsUp)
{
    auto root = MakeRoot();
    IElem* parent = root->AddChild(L"p", L"1");
    parent->AddChild(L"k", L"w.1.3");
    parent->AddChild(L"k", L"w.1.3_1");
    // As third child the base w gives w.1.3, which is taken, and so is w.1.3_1; the suffix rises
    // until _2 is free.
    EXPECT_EQ(parent->AddChild(L"k", L"w", true)->GetId(), L"w.1.3_2");

    IElem* d = parent->AddChild(L"k", L"x");
    EXPECT_EQ(d->SetId(L""), L"k.1.4") << "an empty id is rebuilt from the name";
    EXPECT_EQ(d->SetIdUnique(L"w"), L"w.1.4");
}

TEST(ElemOwnership, AttachRefusesWhatWouldBeDeletedTwice)
{
    auto root = MakeRoot();
    IElem* child = root->AddChild(L"c", L"1");
    IElem* grandchild = child->AddChild(L"g", L"1");
    auto other = MakeRoot();

    // A refusal returns null and changes neither tree, so the counts and the parent checked below
    // are still those from before the calls.
    EXPECT_EQ(other->AttachChild(child), nullptr) << "already has a parent";
    EXPECT_EQ(root->AttachChild(child), nullptr) << "already in this list";
    EXPECT_EQ(grandchild->AttachChild(root.get()), nullptr) << "an ancestor would make a loop";
    EXPECT_EQ(child->AttachChild(child), nullptr);
    EXPECT_EQ(root->AttachChild(nullptr), nullptr);
    EXPECT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(other->GetChildCount(), 0u);
    EXPECT_EQ(child->GetParent(), root.get());

    // An element from CreateElem has no parent yet, so it can be attached; from then on it belongs
    // to other and must not be deleted separately.
    IElem* orphan = IElem::CreateElem(L"o", L"2");
    EXPECT_EQ(other->AttachChild(orphan), orphan);
    EXPECT_EQ(orphan->GetParent(), other.get());
}

TEST(ElemOwnership, RemoveChildUnderTheCursorKeepsTheWalkValid)
{
    auto root = MakeRoot();
    IElem* a = root->AddChild(L"a", L"1");
    IElem* b = root->AddChild(L"b", L"2");
    IElem* c = root->AddChild(L"c", L"3");
    // GetFirstChild returns a and moves the cursor on to b, the child that the next GetNextChild
    // would give. Removing b has to push the cursor to c, or the walk would go on from an element
    // that has left the list.
    EXPECT_EQ(root->GetFirstChild(), a);
    EXPECT_TRUE(root->RemoveChild(b)); // the cursor stood on b
    EXPECT_EQ(root->GetNextChild(), c);
    EXPECT_EQ(root->GetNextChild(), nullptr);
    // Once past the end the cursor stays there; only GetFirstChild starts the walk again.
    EXPECT_EQ(root->GetNextChild(), nullptr);
    EXPECT_EQ(root->GetFirstChild(), a);

    root->ClearModified();
    // Never attached, so the smart pointer remains its sole owner through both failed removals.
    auto stranger = std::unique_ptr<IElem>(IElem::CreateElem(L"s", L"9"));
    EXPECT_FALSE(root->RemoveChild(stranger.get()));
    EXPECT_TRUE(root->IsModified()) << "a failed removal still marks an element with children";

    auto leaf = MakeRoot();
    EXPECT_FALSE(leaf->RemoveChild(stranger.get()));
    EXPECT_FALSE(leaf->IsModified());
    EXPECT_EQ(leaf->GetFirstChild(), nullptr);
    EXPECT_EQ(leaf->GetNextChild(), nullptr);
}

TEST(ElemProperties, StoreKeepOrReplaceAndMarks)
{
    CElem e(L"e", L"1");
    e.SetProperty(L"k", L"old", false);
    EXPECT_TRUE(e.IsModified());
    e.SetProperty(L"k", L"new", false);
    EXPECT_EQ(*e.GetProperty(L"k"), L"old") << "no overwrite keeps a different text";
    e.SetProperty(L"k", L"new", true);
    EXPECT_EQ(*e.GetProperty(L"k"), L"new");

    // An empty text never takes back the mark of an earlier change.
    e.SetProperty(L"empty", L"", true);
    EXPECT_TRUE(e.IsModified());
    e.ClearModified();
    e.SetProperty(L"empty", L"", true);
    EXPECT_FALSE(e.IsModified()) << "nothing changed";
    e.SetProperty(L"k", L"", true);
    EXPECT_TRUE(e.IsModified()) << "a text emptied is a change";

    e.ClearModified();
    e.ClearId();
    EXPECT_FALSE(e.IsModified());
    EXPECT_TRUE(e.GetId().empty());
    // k was emptied above, so this stores the text it already holds, and the mark stays clear.
    e.SetPropertyText(L"k", L"");
    EXPECT_FALSE(e.IsModified()) << "same text";
    EXPECT_EQ(e.SetPropertyText(L"k", L"v"), L"v");
    EXPECT_TRUE(e.IsModified());

    EXPECT_TRUE(e.RemoveProperty(L"k"));
    EXPECT_FALSE(e.RemoveProperty(L"k"));
    EXPECT_EQ(e.GetProperty(L"k"), nullptr);
    // With no such property the prefix becomes the whole text; the second call puts a/ in front of
    // b.
    EXPECT_EQ(e.PrependToProperty(L"path", L"b"), L"b");
    EXPECT_EQ(e.PrependToProperty(L"path", L"a/"), L"a/b");
}

TEST(ElemProperties, SamePropertiesAs)
{
    CElem none1(L"a", L"1"), none2(L"b", L"2"), emptyMap(L"c", L"3"), one(L"d", L"4"), same(L"e", L"5"),
        other(L"f", L"6");
    emptyMap.SetProperty(L"x", L"1", true);
    // Adding and then removing a property leaves a map with no entries, a state the comparison
    // tells apart from an element that never had a property. Names and ids differ throughout and
    // play no part.
    emptyMap.RemoveProperty(L"x");
    one.SetProperty(L"x", L"1", true);
    same.SetProperty(L"x", L"1", true);
    other.SetProperty(L"x", L"2", true);
    EXPECT_TRUE(none1.SamePropertiesAs(&none2));
    EXPECT_FALSE(none1.SamePropertiesAs(&emptyMap)) << "an empty map is not no map";
    EXPECT_TRUE(one.SamePropertiesAs(&same));
    EXPECT_FALSE(one.SamePropertiesAs(&other));
    EXPECT_FALSE(one.SamePropertiesAs(&emptyMap));
}

TEST(ElemTree, ModifiedMarksCoverTheWholeTree)
{
    auto root = MakeRoot();
    IElem* a = root->AddChild(L"a", L"1");
    IElem* b = a->AddChild(L"b", L"1");
    root->ClearModified();
    EXPECT_FALSE(root->IsModified());
    // The change is made two levels down, yet the root reports it: IsModified looks at the
    // descendants too, and ClearModified has to reach just as far.
    b->SetProperty(L"k", L"v", true);
    EXPECT_TRUE(root->IsModified());
    EXPECT_FALSE(root->GetChildCount() == 0);
    root->ClearModified();
    EXPECT_FALSE(b->IsModified());
}

TEST(ElemTree, Navigation)
{
    auto root = MakeRoot();
    IElem* a = root->AddChild(L"a", L"1");
    IElem* b = root->AddChild(L"b", L"2");
    IElem* deep = b->AddChild(L"d", L"x");
    // Positions are clamped on one side only: -1 gives the first child, but an index past the end
    // gives null. Counting from the end, 10 steps back among two children stops at the first.
    EXPECT_EQ(root->GetChildAt(-1), a);
    EXPECT_EQ(root->GetChildAt(1), b);
    EXPECT_EQ(root->GetChildAt(2), nullptr);
    EXPECT_EQ(root->GetChildFromEnd(0), b);
    EXPECT_EQ(root->GetChildFromEnd(10), a);
    EXPECT_EQ(root->IndexOfChild(b), 1u);
    // Only direct children have an index, so a grandchild gives the largest 32-bit value.
    EXPECT_EQ(root->IndexOfChild(deep), 0xFFFFFFFFu);
    EXPECT_EQ(dynamic_cast<CElem*>(b)->GetIndexInParent(), 1u);
    EXPECT_EQ(root->FindDescendant(L"d", L"x"), deep);
    // A null name or id matches anything, and the first child that fits wins.
    EXPECT_EQ(root->FindChild(nullptr, L"2"), b);
    EXPECT_EQ(root->FindChild(L"b", nullptr), b);
    EXPECT_EQ(root->FindChild(nullptr, nullptr), a);
    EXPECT_EQ(deep->FindParentNamed(L"b"), b);
    EXPECT_EQ(CElem::GetDescendantAtDepth(root.get(), 1), a);
    // The descent follows first children only: b does have a child at that depth, but it is not
    // reached through a.
    EXPECT_EQ(CElem::GetDescendantAtDepth(root.get(), 2), nullptr) << "a has no child";
    // The element's own id is left out of the comparison: 2 clashes with b, while 1 is held by a
    // alone.
    EXPECT_FALSE(CElem::IsIdUniqueAmongSiblings(a, L"2"));
    EXPECT_TRUE(CElem::IsIdUniqueAmongSiblings(a, L"1"));

    std::vector<IElem*> path;
    EXPECT_EQ(CElem::GetPathFromRoot(deep, path), root.get());
    // The root is the return value and is not repeated in the path, which runs downwards and ends
    // with the element itself.
    EXPECT_EQ(path, (std::vector<IElem*>{b, deep}));

    IElem* n = root->AddNumberedChild(L"n");
    EXPECT_EQ(n->GetId(), L"3");
    EXPECT_EQ(n->GetIdAsInt(), 3);
}

TEST(ElemTree, CloneAndMergeCopyEverything)
{
    auto root = MakeRoot();
    IElem* src = root->AddChild(L"s", L"1");
    src->SetProperty(L"k", L"v", true);
    IElem* kid = src->AddChild(L"kid", L"7");
    kid->SetProperty(L"a", L"1", true);

    // A clone has no parent, so the caller owns it and must delete it.
    std::unique_ptr<IElem> copy(src->Clone(false));
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_TRUE(copy->SamePropertiesAs(src));
    ASSERT_EQ(copy->GetChildCount(), 1u);
    EXPECT_EQ(copy->GetFirstChild()->GetId(), L"7");

    CElem target(L"t", L"1");
    IElem* existing = target.AddChild(L"kid", L"7");
    existing->SetProperty(L"a", L"old", true);
    existing->SetProperty(L"b", L"2", true);
    // Children are matched by name and id: kid 7 is merged into the existing kid 7 instead of
    // being added beside it. The text of a is replaced, and b, which the source lacks, stays.
    src->MergeInto(&target, false, true);
    EXPECT_EQ(*target.GetProperty(L"k"), L"v");
    ASSERT_EQ(target.GetChildCount(), 1u);
    EXPECT_EQ(*existing->GetProperty(L"a"), L"1");
    EXPECT_EQ(*existing->GetProperty(L"b"), L"2");

    // Merging an element into its own child must neither loop nor lose the tree.
    src->MergeInto(kid, false, false);
    EXPECT_EQ(kid->GetChildCount(), 1u);
    // Removes children and properties alike, so kid must not be used after this call.
    src->Clear();
    EXPECT_EQ(src->GetChildCount(), 0u);
    EXPECT_EQ(src->GetProperty(L"k"), nullptr);
}
} // namespace
