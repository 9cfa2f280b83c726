// The registry of archivable classes and the archives of handlers.
#include <gtest/gtest.h>

#include <Archivable.h>
#include <Handler.h>
#include <Message.h>

#include <string>

#include "tests/support/test_env.h"

namespace shapes {

// Adds one field to what a handler archives, so a round trip exercises both the base class's data
// and its own.
class Widget : public BHandler {
public:
	explicit Widget(const char* name, int32 size) : BHandler(name), fSize(size) {}
	explicit Widget(BMessage* archive) : BHandler(archive), fSize(-1)
	{
		archive->FindInt32("size", &fSize);
	}
	static BArchivable* Instantiate(BMessage* archive)
	{
		// The class name is checked before anything is built, so a foreign archive gives NULL and
		// not a half-filled widget. The caller owns the object returned.
		if (!validate_instantiation(archive, "shapes::Widget"))
			return NULL;
		return new Widget(archive);
	}
	status_t Archive(BMessage* into, bool deep) const override
	{
		// The base goes first because it writes the class name and the handler's name. An error
		// there is passed on and the size is not added.
		status_t status = BHandler::Archive(into, deep);
		if (status == B_OK)
			status = into->AddInt32("size", fSize);
		return status;
	}
	int32 fSize;
};

// Never registered: its archives name it first and its base after it.
class Gadget : public Widget {
public:
	Gadget() : Widget("gadget", 3) {}
	status_t Archive(BMessage* into, bool deep) const override
	{
		status_t status = Widget::Archive(into, deep);
		// Appends a second "class" entry. The base chain has already stored "shapes::Gadget" at
		// index 0, so "shapes::Widget" lands at index 1 and serves as the fallback.
		if (status == B_OK)
			status = into->AddString("class", "shapes::Widget");
		return status;
	}
};

} // namespace shapes

TEST(Archivable, ArchiveNamesTheMostDerivedClassAndTheRegistryBringsItBack)
{
	// The registry is shared by the whole process, and both halves of this test depend on this
	// entry.
	ASSERT_EQ(B_OK, register_instantiation_func("shapes::Widget", shapes::Widget::Instantiate));

	shapes::Widget widget("knob", 12);
	BMessage archive;
	ASSERT_EQ(B_OK, widget.Archive(&archive, true));
	const char* name;
	ASSERT_EQ(B_OK, archive.FindString("class", &name));
	EXPECT_STREQ("shapes::Widget", name);
	EXPECT_TRUE(validate_instantiation(&archive, "shapes::Widget"));
	// The archive holds the name of the most derived class, so the base's name doesn't match even
	// though a Widget is a BHandler.
	EXPECT_FALSE(validate_instantiation(&archive, "BHandler"));

	// Through the flattened form, as a shelf stores it.
	std::string bytes((size_t)archive.FlattenedSize(), '\0');
	ASSERT_EQ(B_OK, archive.Flatten(&bytes[0], (ssize_t)bytes.size()));
	BMessage stored;
	ASSERT_EQ(B_OK, stored.Unflatten(bytes.data(), (ssize_t)bytes.size()));
	BArchivable* object = instantiate_object(&stored);
	// The registry hands back a plain BArchivable, and the cast proves that a real Widget was
	// built. The object stays owned through the base pointer and is deleted by it.
	shapes::Widget* back = dynamic_cast<shapes::Widget*>(object);
	ASSERT_NE(nullptr, back);
	EXPECT_STREQ("knob", back->Name());
	EXPECT_EQ(12, back->fSize);
	delete object;

	// An unregistered class falls back to the first registered name after it.
	shapes::Gadget gadget;
	BMessage gadgetArchive;
	ASSERT_EQ(B_OK, gadget.Archive(&gadgetArchive, true));
	ASSERT_EQ(B_OK, gadgetArchive.FindString("class", 0, &name));
	EXPECT_STREQ("shapes::Gadget", name);
	// Given a message, the lookup passes over the unregistered "shapes::Gadget" and must find the
	// same function as a lookup by the second name.
	EXPECT_EQ(find_instantiation_func("shapes::Widget"), find_instantiation_func(&gadgetArchive));
	object = instantiate_object(&gadgetArchive);
	ASSERT_NE(nullptr, dynamic_cast<shapes::Widget*>(object));
	// The 3 was set by Gadget's constructor and stored by Widget::Archive, so the fallback object
	// keeps the data its class knows.
	EXPECT_EQ(3, static_cast<shapes::Widget*>(object)->fSize);
	delete object;
}

TEST(Archivable, ArchivesWithoutARegisteredClassGiveNothing)
{
	BMessage noClass('NONE');
	noClass.AddString("name", "x");
	BMessage unknown;
	unknown.AddString("class", "NoSuchClass");
	BMessage wrongType;
	// The field exists under the right name but holds a number, so looking for a string finds
	// nothing.
	wrongType.AddInt32("class", 5);
	for (BMessage* archive : {&noClass, &unknown, &wrongType, (BMessage*)NULL}) {
		EXPECT_EQ(nullptr, instantiate_object(archive));
		EXPECT_EQ(nullptr, find_instantiation_func(archive));
	}
	EXPECT_FALSE(validate_instantiation(NULL, "BHandler"));
	// The base class has no object to build, whatever the archive says.
	EXPECT_EQ(nullptr, BArchivable::Instantiate(&unknown));
	EXPECT_EQ(B_BAD_VALUE, register_instantiation_func(NULL, BHandler::Instantiate));
	EXPECT_EQ(B_BAD_VALUE, register_instantiation_func("X", NULL));
	EXPECT_EQ(nullptr, find_instantiation_func("NoSuchClass"));
}

TEST(Archivable, HandlersArchiveTheirNameAndAreRegistered)
{
	BHandler handler("the handler");
	BMessage archive;
	ASSERT_EQ(B_OK, handler.Archive(&archive));
	// This test registers nothing itself, so BHandler must already be in the registry.
	BArchivable* object = instantiate_object(&archive);
	BHandler* back = dynamic_cast<BHandler*>(object);
	ASSERT_NE(nullptr, back);
	EXPECT_STREQ("the handler", back->Name());
	// Belonging to a looper is not part of the archive: the new handler starts unattached.
	EXPECT_EQ(nullptr, back->Looper());
	delete object;

	BHandler unnamed;
	BMessage unnamedArchive;
	ASSERT_EQ(B_OK, unnamed.Archive(&unnamedArchive));
	object = BHandler::Instantiate(&unnamedArchive);
	ASSERT_NE(nullptr, object);
	// A missing name has to come back as NULL and not as an empty string.
	EXPECT_EQ(nullptr, static_cast<BHandler*>(object)->Name());
	delete object;
	BMessage other;
	other.AddString("class", "SomethingElse");
	EXPECT_EQ(nullptr, BHandler::Instantiate(&other)) << "only archives of handlers";
}
