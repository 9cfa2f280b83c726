/*
 * Checks BView through small trees of views that are never put in a window, so what is tested is
 * the state the views keep and not pixels. Most trees have a root on the stack that owns children
 * made with new, and a child taken out of its tree has to be deleted by the test. A BView subclass
 * reports its destruction and its colour calls, for what can't be read from a plain view. Drawing
 * requests are read back through the kit's observing call, and archives by building a second view
 * from them.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include <Archivable.h>
#include <Message.h>
#include <View.h>
#include <kit/Observe.h>

#include "tests/support/test_env.h"

namespace {

// Records what happens to it; the flag outlives the view.
class TracedView : public BView {
public:
	// The flag is optional and stays the caller's; it must live longer than the view, whose
	// destructor writes to it.
	TracedView(BRect frame, const char* name, bool* deleted = NULL)
		: BView(frame, name, B_FOLLOW_NONE, 0), fDeleted(deleted)
	{
	}
	// Sets the flag on destruction, as the view itself can't be asked once it is gone.
	~TracedView() override
	{
		if (fDeleted != NULL)
			*fDeleted = true;
	}
	using BView::SetHighColor;
	using BView::SetLowColor;
	using BView::SetViewColor;

	// Overriding this form hides the base class's other overloads, so the using lines above are
	// needed for calls with separate numbers to compile. The call to BView stores the colour;
	// without it HighColor() would keep its old value.
	void SetHighColor(rgb_color color) override
	{
		fHighColors.push_back(color);
		BView::SetHighColor(color);
	}
	// Counts the call and passes it on, so a test can tell that the call with separate numbers
	// arrived here.
	void SetLowColor(rgb_color color) override
	{
		fLowCalls++;
		BView::SetLowColor(color);
	}
	void SetViewColor(rgb_color color) override
	{
		fViewCalls++;
		BView::SetViewColor(color);
	}

	// Keeps the values and not just a count, to show which alpha the form with three numbers fills
	// in.
	std::vector<rgb_color> fHighColors;
	int fLowCalls = 0;
	int fViewCalls = 0;

private:
	bool* fDeleted;
};

TEST(View, TreeOrderLookupAndRemoval)
{
	BView parent(BRect(0, 0, 100, 100), "parent", B_FOLLOW_ALL, B_WILL_DRAW);
	BView* a = new BView(BRect(0, 0, 10, 10), "a", B_FOLLOW_NONE, 0);
	BView* b = new BView(BRect(0, 0, 10, 10), "b", B_FOLLOW_NONE, 0);
	BView* c = new BView(BRect(0, 0, 10, 10), "c", B_FOLLOW_NONE, 0);
	BView* deep = new BView(BRect(0, 0, 5, 5), "HTMLAreaView", B_FOLLOW_NONE, 0);
	BView* nearMiss = new BView(BRect(0, 0, 5, 5), "HTMLAreaViewX", B_FOLLOW_NONE, 0);
	parent.AddChild(a);
	parent.AddChild(c);
	parent.AddChild(b, c); // before c
	// Added before the exact match, so a search comparing only the start of the name would meet
	// this view first and fail the lookup below.
	b->AddChild(nearMiss);
	b->AddChild(deep);

	ASSERT_EQ(parent.CountChildren(), 3);
	EXPECT_EQ(parent.ChildAt(0), a);
	EXPECT_EQ(parent.ChildAt(1), b);
	EXPECT_EQ(parent.ChildAt(2), c);
	EXPECT_EQ(parent.ChildAt(3), nullptr);
	EXPECT_EQ(parent.ChildAt(-1), nullptr);
	EXPECT_EQ(a->NextSibling(), b);
	EXPECT_EQ(c->NextSibling(), nullptr);
	EXPECT_EQ(b->PreviousSibling(), a);
	EXPECT_EQ(a->PreviousSibling(), nullptr);
	EXPECT_EQ(b->Parent(), &parent);
	EXPECT_EQ(parent.Parent(), nullptr);
	EXPECT_EQ(a->Window(), nullptr);

	// The match lies two levels down. Names must be equal in full and in case, and a NULL name
	// finds nothing.
	EXPECT_EQ(parent.FindView("HTMLAreaView"), deep);
	EXPECT_EQ(parent.FindView("HTMLAreaViewX"), nearMiss);
	EXPECT_EQ(parent.FindView("htmlareaview"), nullptr);
	EXPECT_EQ(parent.FindView("HTMLArea"), nullptr);
	EXPECT_EQ(parent.FindView(NULL), nullptr);

	// A view already in a tree is refused elsewhere, and so is an ancestor.
	BView other(BRect(0, 0, 1, 1), "other", B_FOLLOW_NONE, 0);
	// The refusal leaves a where it was: parent still counts two children once b is gone.
	other.AddChild(a);
	EXPECT_EQ(other.CountChildren(), 0);
	// This would close a loop in the tree. Having no parent, the root can't be refused as already
	// placed, so the ancestors of deep have to be looked at.
	deep->AddChild(&parent);
	EXPECT_EQ(deep->CountChildren(), 0);

	EXPECT_FALSE(parent.RemoveChild(deep)); // a grandchild, not a child
	// b leaves together with its own children, which is why the search for HTMLAreaView from
	// parent finds nothing afterwards. A second removal reports false.
	EXPECT_TRUE(b->RemoveSelf());
	EXPECT_EQ(b->Parent(), nullptr);
	EXPECT_FALSE(b->RemoveSelf());
	EXPECT_EQ(parent.CountChildren(), 2);
	EXPECT_EQ(parent.ChildAt(1), c);
	EXPECT_EQ(parent.FindView("HTMLAreaView"), nullptr);
	// Once removed, b is no longer deleted by parent; this also deletes the two views inside it.
	delete b;
}

TEST(View, DeletingViewsDeletesChildrenAndUnlinks)
{
	// One flag for each view, declared outside the tree so that they can be read after the
	// deletions.
	bool parentGone = false, childGone = false, grandchildGone = false, siblingGone = false;
	TracedView* parent = new TracedView(BRect(0, 0, 50, 50), "p", &parentGone);
	TracedView* child = new TracedView(BRect(0, 0, 10, 10), "c", &childGone);
	TracedView* sibling = new TracedView(BRect(0, 0, 10, 10), "s", &siblingGone);
	child->AddChild(new TracedView(BRect(0, 0, 1, 1), "g", &grandchildGone));
	parent->AddChild(child);
	parent->AddChild(sibling);

	// A view deleted while in a tree leaves it first.
	delete sibling;
	EXPECT_TRUE(siblingGone);
	EXPECT_EQ(parent->CountChildren(), 1);
	EXPECT_EQ(child->NextSibling(), nullptr);

	// Reaches the grandchild through the child. The sibling has already left the tree, so it isn't
	// deleted a second time.
	delete parent;
	EXPECT_TRUE(parentGone);
	EXPECT_TRUE(childGone);
	EXPECT_TRUE(grandchildGone);
}

TEST(View, GeometryAndConversions)
{
	BView parent(BRect(0, 0, 400, 300), "parent", B_FOLLOW_ALL, 0);
	BView* child = new BView(BRect(10, 28, 390, 312), "child", B_FOLLOW_NONE, 0);
	parent.AddChild(child);
	EXPECT_EQ(child->Frame(), BRect(10, 28, 390, 312));
	// Bounds start at 0, 0 and keep the frame's size: 390 - 10 = 380 and 312 - 28 = 284.
	EXPECT_EQ(child->Bounds(), BRect(0, 0, 380, 284));

	child->MoveTo(0, 28);
	EXPECT_EQ(child->Frame(), BRect(0, 28, 380, 312));
	// Both corners move by the same amount, so the size stays: the left goes from 0 to 5 and the
	// right from 380 to 385.
	child->MoveBy(5, -8);
	EXPECT_EQ(child->Frame(), BRect(5, 20, 385, 304));
	child->MoveTo(BPoint(0, 28));
	child->ResizeTo(380, 284);
	EXPECT_EQ(child->Frame(), BRect(0, 28, 380, 312));
	// Only the right and bottom edges move: the size becomes 300 x 200, which puts the bottom at
	// 28 + 200 = 228.
	child->ResizeBy(-80, -84);
	EXPECT_EQ(child->Frame(), BRect(0, 28, 300, 228));
	EXPECT_EQ(child->Bounds(), BRect(0, 0, 300, 200));

	// Converting to the parent adds the frame's left top corner, here (0, 28), and converting back
	// subtracts it.
	EXPECT_EQ(child->ConvertToParent(BPoint(1, 2)), BPoint(1, 30));
	EXPECT_EQ(child->ConvertFromParent(BPoint(1, 30)), BPoint(1, 2));
	EXPECT_EQ(child->ConvertToParent(BRect(0, 0, 10, 10)), BRect(0, 28, 10, 38));
	EXPECT_EQ(child->ConvertFromParent(BRect(0, 28, 10, 38)), BRect(0, 0, 10, 10));
	BPoint p(3, 4);
	// The pointer form changes the point in place: y becomes 4 + 28 = 32.
	child->ConvertToParent(&p);
	EXPECT_EQ(p, BPoint(3, 32));
	child->ConvertFromParent(&p);
	EXPECT_EQ(p, BPoint(3, 4));

	// Flags and resizing mode are kept exactly as given.
	BView odd(BRect(0, 0, 1, 1), NULL, 0x1234, B_WILL_DRAW | B_PULSE_NEEDED | 0x1);
	EXPECT_EQ(odd.ResizingMode(), 0x1234u);
	EXPECT_EQ(odd.Flags(), (uint32)(B_WILL_DRAW | B_PULSE_NEEDED | 0x1));
	// The setters replace the old value and add nothing to it: none of the flags given to the
	// constructor remain.
	odd.SetFlags(B_FRAME_EVENTS);
	odd.SetResizingMode(B_FOLLOW_ALL);
	EXPECT_EQ(odd.Flags(), (uint32)B_FRAME_EVENTS);
	EXPECT_EQ(odd.ResizingMode(), (uint32)B_FOLLOW_ALL);
	EXPECT_EQ(odd.Name(), nullptr);

	EXPECT_FALSE(odd.IsHidden());
	// Two calls to Hide need two to Show before the view counts as visible again.
	odd.Hide();
	odd.Hide();
	EXPECT_TRUE(odd.IsHidden());
	odd.Show();
	EXPECT_TRUE(odd.IsHidden()); // hiding nests
	odd.Show();
	EXPECT_FALSE(odd.IsHidden());
	parent.Hide();
	EXPECT_TRUE(child->IsHidden()); // through its parent
	parent.Show();
}

TEST(View, ResizingModesMoveAndSizeChildren)
{
	// An edge that follows the right or bottom moves by the full growth, 50 or 20, and a centred
	// child by half of it. So "h center" goes from 10..30 to 35..55, and "right top" to 60..80. A
	// child that follows both sides keeps its left or top edge and grows.
	const struct {
		const char* name;
		uint32 mode;
		BRect after; // child (10, 10, 30, 30) of a parent grown by 50 x 20
	} cases[] = {
		{"all", B_FOLLOW_ALL, BRect(10, 10, 80, 50)},
		{"none", B_FOLLOW_NONE, BRect(10, 10, 30, 30)},
		{"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 30, 30)},
		{"right top", B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(60, 10, 80, 30)},
		{"left right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 80, 30)},
		{"h center", B_FOLLOW_H_CENTER | B_FOLLOW_TOP, BRect(35, 10, 55, 30)},
		{"bottom", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(10, 30, 30, 50)},
		{"top bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 30, 50)},
		{"v center", B_FOLLOW_LEFT | B_FOLLOW_V_CENTER, BRect(10, 20, 30, 40)},
		{"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(60, 30, 80, 50)},
		{"left right top bottom", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 80, 50)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Made anew for each mode, so that no case starts from a frame another one left.
		BView parent(BRect(0, 0, 100, 100), "parent", B_FOLLOW_ALL, 0);
		BView* child = new BView(BRect(10, 10, 30, 30), "child", c.mode, 0);
		parent.AddChild(child);
		parent.ResizeBy(50, 20);
		EXPECT_EQ(child->Frame(), c.after);
		// Shrinking back restores the child exactly.
		parent.ResizeBy(-50, -20);
		EXPECT_EQ(child->Frame(), BRect(10, 10, 30, 30));
	}
}

TEST(View, ResizingReachesGrandchildren)
{
	BView top(BRect(0, 0, 100, 100), "top", B_FOLLOW_ALL, 0);
	BView* middle = new BView(BRect(10, 10, 90, 90), "middle", B_FOLLOW_ALL, 0);
	BView* leaf = new BView(BRect(0, 28, 80, 80), "leaf", B_FOLLOW_ALL, 0);
	BView* pinned = new BView(BRect(70, 70, 80, 80), "pinned", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, 0);
	top.AddChild(middle);
	middle->AddChild(leaf);
	middle->AddChild(pinned);
	// The root grows by 200 x 100. The middle view follows on all sides and grows as much, and
	// that growth is what its own children react to: leaf reaches 80 + 200 = 280, while pinned
	// keeps its size and moves from 70 to 270.
	top.ResizeTo(300, 200);
	EXPECT_EQ(middle->Frame(), BRect(10, 10, 290, 190));
	EXPECT_EQ(leaf->Frame(), BRect(0, 28, 280, 180));
	EXPECT_EQ(pinned->Frame(), BRect(270, 170, 280, 180));
	// Moving a view leaves its children where they are in it.
	middle->MoveTo(0, 0);
	EXPECT_EQ(leaf->Frame(), BRect(0, 28, 280, 180));
}

TEST(View, ColoursGoThroughTheVirtualSetters)
{
	TracedView view(BRect(0, 0, 10, 10), "v");
	EXPECT_EQ(view.HighColor(), make_color(0, 0, 0));
	EXPECT_EQ(view.LowColor(), make_color(255, 255, 255));
	EXPECT_EQ(view.ViewColor(), make_color(255, 255, 255));

	// The form with separate numbers must end in the overridden setter, with alpha 255 when none
	// is given.
	view.SetHighColor(190, 190, 190);
	view.SetHighColor(make_color(1, 2, 3, 4));
	view.SetLowColor(10, 20, 30);
	view.SetViewColor(B_TRANSPARENT_COLOR);
	view.SetViewColor(5, 6, 7, 8);
	// An ASSERT, since the next lines index the vector.
	ASSERT_EQ(view.fHighColors.size(), 2u);
	EXPECT_EQ(view.fHighColors[0], make_color(190, 190, 190, 255));
	EXPECT_EQ(view.fHighColors[1], make_color(1, 2, 3, 4));
	EXPECT_EQ(view.HighColor(), make_color(1, 2, 3, 4));
	EXPECT_EQ(view.fLowCalls, 1);
	EXPECT_EQ(view.LowColor(), make_color(10, 20, 30));
	// Setting the transparent colour counts as a call like the other one.
	EXPECT_EQ(view.fViewCalls, 2);
	EXPECT_EQ(view.ViewColor(), make_color(5, 6, 7, 8));
	EXPECT_EQ(B_TRANSPARENT_COLOR, make_color(0x77, 0x74, 0x77, 0));

	EXPECT_EQ(view.PenSize(), 1.0f);
	view.SetPenSize(3);
	EXPECT_EQ(view.PenSize(), 3.0f);
	EXPECT_EQ(view.DrawingMode(), B_OP_COPY);
	view.SetDrawingMode(B_OP_OVER);
	EXPECT_EQ(view.DrawingMode(), B_OP_OVER);
	view.MovePenTo(4, 5);
	EXPECT_EQ(view.PenLocation(), BPoint(4, 5));
	// Drawing outside a window draws nothing but still moves the pen.
	view.StrokeLine(BPoint(9, 9));
	EXPECT_EQ(view.PenLocation(), BPoint(9, 9));
}

TEST(View, InvalidationsAreRecordedOutsideAWindow)
{
	BView view(BRect(0, 0, 400, 300), "v", B_FOLLOW_ALL, B_WILL_DRAW);
	// Reaches past the left edge of the bounds on purpose: the record keeps the rectangle as
	// given, not clipped to the view.
	view.Invalidate(BRect(-16, 0, 400, 300));
	// Without a rectangle the whole bounds are recorded, as an entry of its own and not merged
	// with the first.
	view.Invalidate();
	// Taking the list also empties it, which the last check relies on.
	std::vector<BRect> taken = kit_view_take_invalidations(&view);
	ASSERT_EQ(taken.size(), 2u);
	EXPECT_EQ(taken[0], BRect(-16, 0, 400, 300));
	EXPECT_EQ(taken[1], BRect(0, 0, 400, 300));
	EXPECT_TRUE(kit_view_take_invalidations(&view).empty());
}

TEST(View, ArchiveKeepsStateAndChildrenWhenDeep)
{
	BView view(BRect(5, 6, 105, 86), "saved", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW | B_FRAME_EVENTS);
	view.SetViewColor(1, 2, 3);
	view.AddChild(new BView(BRect(0, 28, 50, 60), "HTMLAreaView", B_FOLLOW_ALL, B_WILL_DRAW));

	const struct {
		// Only a deep archive carries the children; the view's own state is expected in both.
		bool deep;
		int32 children;
	} cases[] = {{true, 1}, {false, 0}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.deep ? "deep" : "shallow");
		BMessage archive;
		ASSERT_EQ(view.Archive(&archive, c.deep), B_OK);
		const char* className = NULL;
		ASSERT_EQ(archive.FindString("class", &className), B_OK);
		EXPECT_STREQ(className, "BView");

		// Owns the rebuilt view, and its children with it; copy is just another pointer to the
		// same object.
		std::unique_ptr<BArchivable> object(instantiate_object(&archive));
		BView* copy = dynamic_cast<BView*>(object.get());
		// Stops the test here, because the checks below go through the pointer.
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(copy->Frame(), BRect(5, 6, 105, 86));
		EXPECT_STREQ(copy->Name(), "saved");
		EXPECT_EQ(copy->ResizingMode(), (uint32)(B_FOLLOW_LEFT | B_FOLLOW_BOTTOM));
		EXPECT_EQ(copy->Flags(), (uint32)(B_WILL_DRAW | B_FRAME_EVENTS));
		EXPECT_EQ(copy->ViewColor(), make_color(1, 2, 3));
		ASSERT_EQ(copy->CountChildren(), c.children);
		if (c.children > 0) {
			EXPECT_STREQ(copy->ChildAt(0)->Name(), "HTMLAreaView");
			EXPECT_EQ(copy->ChildAt(0)->Frame(), BRect(0, 28, 50, 60));
		}
	}

	// Something that is not a view's archive gives no view.
	BMessage wrong;
	wrong.AddString("class", "NoSuchClass");
	EXPECT_EQ(BView::Instantiate(&wrong), nullptr);
	EXPECT_EQ(instantiate_object(&wrong), nullptr);
}

} // namespace
