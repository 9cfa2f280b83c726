// Messages: typed fields, copies, nesting, and the flattened form with
// everything that must be refused.
#include <gtest/gtest.h>

#include <DataIO.h>
#include <Entry.h>
#include <Message.h>
#include <Point.h>
#include <Rect.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

// The whole flattened form serves as one comparable value: tests take it before and after an
// operation, and equal strings mean the same code, fields, order and item bytes. A message without
// fields still has its header, so the buffer is not empty when its first byte is addressed.
std::string Flat(const BMessage& message)
{
	std::string bytes((size_t)message.FlattenedSize(), '\0');
	EXPECT_EQ(B_OK, message.Flatten(&bytes[0], (ssize_t)bytes.size()));
	return bytes;
}

// Writes the flattened form by hand, so that tests can build bytes that no
// message would produce.
class Raw {
public:
	Raw& U8(uint8 v)
	{
		fBytes.push_back((char)v);
		return *this;
	}
	// Low byte first, whatever the byte order of the host: 0x0102 is written as 02 01. U32 builds
	// on this, sending its low half before its high half.
	Raw& U16(uint16 v) { return U8(v & 0xff).U8(v >> 8); }
	Raw& U32(uint32 v) { return U16(v & 0xffff).U16(v >> 16); }
	Raw& Bytes(const std::string& b)
	{
		fBytes += b;
		return *this;
	}
	// Lays down the 20 header bytes: magic at 0, version 1 at 4, flags at 6, total size at 8, the
	// message code at 12 and the field count at 16. With the default size of 0, Done has to fill
	// in the real one.
	Raw& Header(uint32 what, uint32 fields, uint32 size = 0)
	{
		Bytes("KMSG").U16(1).U16(0).U32(size).U32(what).U32(fields);
		return *this;
	}
	// Writes only the 12 bytes that both kinds of field share; the stored name length counts the
	// closing NUL, so "a" gives 2. The caller continues in the right order: a fixed field has its
	// item size, the name and then bare items, while a variable one has the name and then a size
	// before each item.
	Raw& Field(type_code type, bool fixed, const std::string& name, uint32 count)
	{
		U32(type).U16(fixed ? 1 : 0).U16((uint16)(name.size() + 1)).U32(count);
		return *this;
	}
	// Kept apart from Field, so that a case can announce one name length and then write different
	// bytes.
	Raw& Name(const std::string& name) { return Bytes(name).U8(0); }
	// Patches the total size to the bytes written, unless one was given.
	std::string Done(bool patchSize = true)
	{
		// Patches a copy, so the builder's own bytes keep the size that Header was given. At least
		// 12 bytes must have been written, as offsets 8 to 11 are overwritten. Passing false keeps
		// a deliberately wrong size in place.
		std::string out = fBytes;
		if (patchSize) {
			uint32 size = (uint32)out.size();
			// Stores the size low byte first, as U32 does: 74 becomes 4a 00 00 00.
			for (int i = 0; i < 4; i++)
				out[8 + i] = (char)((size >> (8 * i)) & 0xff);
		}
		return out;
	}

private:
	std::string fBytes;
};

// A typed field accessor: how to add item i and check that it reads back.
struct TypeCase {
	// Names the case in failure output, and is also the field name under which EveryType adds the
	// items, so labels must differ from one another.
	const char* label;
	type_code type;
	// Derives the item's value from the index alone, so check can work out the same value later
	// without anything being passed between them.
	std::function<status_t(BMessage&, const char*, int)> add;
	// Compares the value as well as the status, so items stored in the wrong order are noticed.
	std::function<bool(const BMessage&, const char*, int)> check;
};

// The values sit where a careless conversion would show: negative or extreme integers, a double
// beyond the range of float, and refs and messages that vary with the index. A new type added here
// is picked up by the field test, the copy test and the round trip through EveryType.
std::vector<TypeCase> TypeCases()
{
	return {
		{"string", B_STRING_TYPE,
			[](BMessage& m, const char* n, int i) {
				// The text is a temporary that is gone after this statement, so check can only
				// succeed on bytes the message has copied.
				return m.AddString(n, ("text " + std::to_string(i)).c_str());
			},
			[](const BMessage& m, const char* n, int i) {
				const char* s = NULL;
				// The right side is a std::string, so this compares characters and not pointers.
				return m.FindString(n, i, &s) == B_OK && s == "text " + std::to_string(i);
			}},
		{"int8", B_INT8_TYPE,
			[](BMessage& m, const char* n, int i) { return m.AddInt8(n, (int8)(-100 + i)); },
			[](const BMessage& m, const char* n, int i) {
				// Item 0 is -100; read back without its sign it would be 156 and fail the
				// comparison.
				int8 v = 0;
				return m.FindInt8(n, i, &v) == B_OK && v == -100 + i;
			}},
		{"int16", B_INT16_TYPE,
			[](BMessage& m, const char* n, int i) { return m.AddInt16(n, (int16)(-30000 + i)); },
			[](const BMessage& m, const char* n, int i) {
				int16 v = 0;
				return m.FindInt16(n, i, &v) == B_OK && v == -30000 + i;
			}},
		{"int32", B_INT32_TYPE,
			[](BMessage& m, const char* n, int i) { return m.AddInt32(n, INT32_MIN + i); },
			[](const BMessage& m, const char* n, int i) {
				int32 v = 0;
				return m.FindInt32(n, i, &v) == B_OK && v == INT32_MIN + i;
			}},
		{"int64", B_INT64_TYPE,
			[](BMessage& m, const char* n, int i) { return m.AddInt64(n, INT64_MAX - i); },
			[](const BMessage& m, const char* n, int i) {
				// INT64_MAX needs all 63 value bits, so a detour through a double, which holds 53,
				// would change it.
				int64 v = 0;
				return m.FindInt64(n, i, &v) == B_OK && v == INT64_MAX - i;
			}},
		{"bool", B_BOOL_TYPE,
			[](BMessage& m, const char* n, int i) { return m.AddBool(n, i % 2 == 0); },
			[](const BMessage& m, const char* n, int i) {
				// Starts as the opposite of the expected value. For item 0, which is true, it
				// starts false, so a find that reports success without writing the output still
				// fails.
				bool v = i % 2 != 0;
				return m.FindBool(n, i, &v) == B_OK && v == (i % 2 == 0);
			}},
		{"float", B_FLOAT_TYPE,
			[](BMessage& m, const char* n, int i) { return m.AddFloat(n, 1.5f + (float)i); },
			[](const BMessage& m, const char* n, int i) {
				// 1.5 plus a small whole number is exact in binary, so comparing floats with == is
				// reliable here.
				float v = 0;
				return m.FindFloat(n, i, &v) == B_OK && v == 1.5f + (float)i;
			}},
		{"double", B_DOUBLE_TYPE,
			[](BMessage& m, const char* n, int i) { return m.AddDouble(n, 1e300 / (i + 1)); },
			[](const BMessage& m, const char* n, int i) {
				double v = 0;
				return m.FindDouble(n, i, &v) == B_OK && v == 1e300 / (i + 1);
			}},
		{"pointer", B_POINTER_TYPE,
			[](BMessage& m, const char* n, int i) {
				// The address is made up and is only compared, never followed.
				return m.AddPointer(n, (const void*)(uintptr_t)(0x1000 + i));
			},
			[](const BMessage& m, const char* n, int i) {
				void* v = NULL;
				return m.FindPointer(n, i, &v) == B_OK && v == (void*)(uintptr_t)(0x1000 + i);
			}},
		{"point", B_POINT_TYPE,
			[](BMessage& m, const char* n, int i) { return m.AddPoint(n, BPoint(i, -2.5f)); },
			[](const BMessage& m, const char* n, int i) {
				BPoint v;
				return m.FindPoint(n, i, &v) == B_OK && v == BPoint(i, -2.5f);
			}},
		{"rect", B_RECT_TYPE,
			[](BMessage& m, const char* n, int i) {
				return m.AddRect(n, BRect(i, 1, 100 + i, 50));
			},
			[](const BMessage& m, const char* n, int i) {
				// The edges of item 0 are 0, 1, 100 and 50, all different, so two swapped edges
				// would be noticed.
				BRect v;
				return m.FindRect(n, i, &v) == B_OK && v == BRect(i, 1, 100 + i, 50);
			}},
		{"ref", B_REF_TYPE,
			[](BMessage& m, const char* n, int i) {
				entry_ref ref(7, 1000 + i, ("leaf " + std::to_string(i)).c_str());
				// The path is set apart from the constructor's device, directory and name, and
				// check asks for it too, so it has to be stored along with them.
				ref.set_directory_path("/some/folder");
				return m.AddRef(n, &ref);
			},
			[](const BMessage& m, const char* n, int i) {
				entry_ref ref;
				return m.FindRef(n, i, &ref) == B_OK && ref.device == 7
					&& ref.directory == (ino_t)(1000 + i)
					&& std::string(ref.name) == "leaf " + std::to_string(i)
					&& std::string(ref.directory_path) == "/some/folder";
			}},
		{"message", B_MESSAGE_TYPE,
			[](BMessage& m, const char* n, int i) {
				// Adding the index changes the last character of the code: 'IN00', 'IN01', 'IN02'.
				// Each nested message can then be told apart by its code as well as by its "index"
				// field.
				BMessage inner('IN00' + i);
				inner.AddInt32("index", i);
				return m.AddMessage(n, &inner);
			},
			[](const BMessage& m, const char* n, int i) {
				BMessage inner;
				int32 index = -1;
				return m.FindMessage(n, i, &inner) == B_OK && inner.what == (uint32)('IN00' + i)
					&& inner.FindInt32("index", &index) == B_OK && index == i;
			}},
	};
}

// A message with every kind of field, two items each, and nesting.
BMessage EveryType()
{
	// Feeds the copy, round-trip and stream tests. Fields are added in a fixed order with values
	// that depend only on the index, so two calls build the same content.
	BMessage message('EVRY');
	for (const TypeCase& c : TypeCases()) {
		for (int i = 0; i < 2; i++)
			EXPECT_EQ(B_OK, c.add(message, c.label, i)) << c.label;
	}
	// Has NUL bytes at the start and in the middle and one byte above 127, so code that treats raw
	// data as text would cut it short.
	const char raw[] = {0, 1, 2, 3, 0, (char)0xff};
	EXPECT_EQ(B_OK, message.AddData("raw", B_RAW_TYPE, raw, sizeof(raw), false));
	// A variable-size field may hold an empty item. The pointer is still valid; only the size is
	// 0.
	EXPECT_EQ(B_OK, message.AddData("raw", B_RAW_TYPE, raw, 0, false));
	EXPECT_EQ(B_OK, message.AddData("fixed", 'FIX3', "abc", 3, true));
	EXPECT_EQ(B_OK, message.AddData("fixed", 'FIX3', "def", 3, true));
	BMessage inner('INNR');
	BMessage innermost('MOST');
	// Filled from the inside out, because AddMessage takes a copy: anything added to innermost
	// after the next line would not reach inner.
	innermost.AddString("deep", "down here");
	inner.AddMessage("innermost", &innermost);
	message.AddMessage("nested", &inner);
	return message;
}

} // namespace

TEST(Message, EveryTypeAddsFindsAndReportsItsFields)
{
	// Each type gets a fresh message, so the shared name "field" cannot clash with a field of
	// another type.
	for (const TypeCase& c : TypeCases()) {
		SCOPED_TRACE(c.label);
		BMessage message('TEST');
		for (int i = 0; i < 3; i++)
			ASSERT_EQ(B_OK, c.add(message, "field", i));
		for (int i = 0; i < 3; i++)
			EXPECT_TRUE(c.check(message, "field", i)) << "item " << i;

		type_code type = 0;
		int32 count = 0;
		ASSERT_EQ(B_OK, message.GetInfo("field", &type, &count));
		EXPECT_EQ(c.type, type);
		EXPECT_EQ(3, count);
		// Three items occupy indexes 0 to 2, so 2 is the last one present and 3 the first one
		// missing.
		EXPECT_TRUE(message.HasData("field", c.type, 2));
		EXPECT_FALSE(message.HasData("field", c.type, 3));
		EXPECT_TRUE(message.HasData("field", B_ANY_TYPE));

		// Errors: past the items, missing name, wrong type.
		const void* data;
		ssize_t size;
		EXPECT_EQ(B_BAD_INDEX, message.FindData("field", c.type, 3, &data, &size));
		EXPECT_EQ(B_BAD_INDEX, message.FindData("field", c.type, -1, &data, &size));
		EXPECT_EQ(B_NAME_NOT_FOUND, message.FindData("other", c.type, 0, &data, &size));
		// Picks a type that surely differs from the field's own: int32 for the other types, and
		// string when the field is itself int32.
		type_code wrong = c.type == B_INT32_TYPE ? B_STRING_TYPE : B_INT32_TYPE;
		EXPECT_EQ(B_BAD_TYPE, message.FindData("field", wrong, 0, &data, &size));
		int32 value = 1234;
		// For an int32 field these calls would rightly succeed, so the mismatch is tried with a
		// string in the other branch.
		if (c.type != B_INT32_TYPE) {
			EXPECT_EQ(B_BAD_TYPE, message.FindInt32("field", &value));
			EXPECT_EQ(1234, value) << "a failed find leaves the output alone";
			EXPECT_EQ(B_BAD_TYPE, message.AddInt32("field", 1));
		} else {
			EXPECT_EQ(B_BAD_TYPE, message.AddString("field", "x"));
		}
		// B_ANY_TYPE switches off the type comparison, so the item is found whatever its type.
		EXPECT_EQ(B_OK, message.FindData("field", B_ANY_TYPE, 0, &data, &size));
	}
}

TEST(Message, FixedSizeTypesKeepTheirSizeAndItemsMustBeWellFormed)
{
	BMessage message;
	// Eight readable bytes, enough for the largest size that the cases below claim for it.
	int64 big = 5;
	struct Case {
		const char* label;
		status_t expected;
		std::function<status_t()> add;
	};
	// The lambdas hold the message by reference and do nothing until the loop calls them. They
	// share the name "a", so an item wrongly accepted by one case leaves a field behind that the
	// emptiness check then reports.
	const Case cases[] = {
		{"int32 of 3 bytes", B_BAD_VALUE,
			[&] { return message.AddData("a", B_INT32_TYPE, &big, 3); }},
		{"int32 of 8 bytes", B_BAD_VALUE,
			[&] { return message.AddData("a", B_INT32_TYPE, &big, 8); }},
		{"rect of 8 bytes", B_BAD_VALUE,
			[&] { return message.AddData("a", B_RECT_TYPE, &big, 8); }},
		{"string without NUL", B_BAD_VALUE,
			[&] { return message.AddData("a", B_STRING_TYPE, "abc", 3, false); }},
		{"empty string item", B_BAD_VALUE,
			[&] { return message.AddData("a", B_STRING_TYPE, "", 0, false); }},
		{"message item of junk", B_BAD_VALUE,
			[&] { return message.AddData("a", B_MESSAGE_TYPE, "junk", 4, false); }},
		{"ref item of junk", B_BAD_VALUE,
			[&] { return message.AddData("a", B_REF_TYPE, "junk", 4, false); }},
		{"null name", B_BAD_VALUE, [&] { return message.AddInt32(NULL, 1); }},
		{"null string", B_BAD_VALUE, [&] { return message.AddString("a", NULL); }},
		{"null data", B_BAD_VALUE, [&] { return message.AddData("a", B_RAW_TYPE, NULL, 4); }},
		{"negative size", B_BAD_VALUE, [&] { return message.AddData("a", B_RAW_TYPE, "x", -1); }},
		{"any type", B_BAD_TYPE, [&] { return message.AddData("a", B_ANY_TYPE, "x", 1); }},
		{"empty fixed item", B_BAD_VALUE,
			[&] { return message.AddData("a", 'FIXD', "", 0, true); }},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.expected, c.add()) << c.label;
	EXPECT_TRUE(message.IsEmpty()) << "nothing refused was added";

	// A fixed-size field of a type of its own keeps its first item's size.
	ASSERT_EQ(B_OK, message.AddData("fixed", 'FIXD', "abcd", 4, true));
	EXPECT_EQ(B_BAD_VALUE, message.AddData("fixed", 'FIXD', "abc", 3, true));
	EXPECT_EQ(B_OK, message.AddData("fixed", 'FIXD', "wxyz", 4, true));
	// A variable-size one takes any size.
	ASSERT_EQ(B_OK, message.AddData("var", 'VARD', "abcd", 4, false));
	EXPECT_EQ(B_OK, message.AddData("var", 'VARD', "ab", 2, false));
	const void* data;
	ssize_t size;
	// Item 1 is the two-byte one: each item of a variable field keeps its own size, 4 for the
	// first and 2 for this one.
	ASSERT_EQ(B_OK, message.FindData("var", 'VARD', 1, &data, &size));
	EXPECT_EQ(std::string("ab"), std::string((const char*)data, (size_t)size));
	// Index 1 is "wxyz" although it was the third attempt, so the refused three-byte item took up
	// no index.
	ASSERT_EQ(B_OK, message.FindData("fixed", 'FIXD', 1, &data, &size));
	EXPECT_EQ(std::string("wxyz"), std::string((const char*)data, (size_t)size));
}

TEST(Message, RemoveReplaceAndNamesByType)
{
	BMessage message('LIST');
	message.AddString("name", "a");
	message.AddString("name", "b");
	message.AddString("name", "c");
	message.AddInt32("n", 1);
	message.AddInt32("m", 2);
	message.AddBool("flag", true);

	// Names are counted, not items: n and m make two, flag makes one. The count over all types
	// below is 4 although the message holds six items.
	EXPECT_EQ(3, message.CountNames(B_INT32_TYPE) + message.CountNames(B_BOOL_TYPE));
	EXPECT_EQ(4, message.CountNames(B_ANY_TYPE));
	char* name = NULL;
	type_code type;
	int32 count;
	// The index counts only fields of the given type, in the order they were added: "m" is int32
	// field 1 but field 2 of the whole message.
	ASSERT_EQ(B_OK, message.GetInfo(B_INT32_TYPE, 1, &name, &type, &count));
	EXPECT_STREQ("m", name);
	EXPECT_EQ(B_BAD_INDEX, message.GetInfo(B_INT32_TYPE, 2, &name, &type));
	// A type that no field has gives B_BAD_TYPE, while an index past the matching fields gives
	// B_BAD_INDEX.
	EXPECT_EQ(B_BAD_TYPE, message.GetInfo(B_RECT_TYPE, 0, &name, &type));
	ASSERT_EQ(B_OK, message.GetInfo(B_ANY_TYPE, 0, &name, &type, &count));
	EXPECT_STREQ("name", name);
	EXPECT_EQ(3, count);

	// Removing the middle item moves the later ones down.
	ASSERT_EQ(B_OK, message.RemoveData("name", 1));
	const char* s;
	ASSERT_EQ(B_OK, message.FindString("name", 1, &s));
	EXPECT_STREQ("c", s);
	// Two items are left after the removal, so index 2, valid before it, is now out of range.
	EXPECT_EQ(B_BAD_INDEX, message.RemoveData("name", 2));
	// Replacing keeps position and type; a longer item shifts nothing else.
	ASSERT_EQ(B_OK, message.ReplaceString("name", 0, "a much longer first item"));
	ASSERT_EQ(B_OK, message.FindString("name", 1, &s));
	EXPECT_STREQ("c", s);
	ASSERT_EQ(B_OK, message.FindString("name", 0, &s));
	EXPECT_STREQ("a much longer first item", s);
	EXPECT_EQ(B_BAD_TYPE, message.ReplaceInt32("name", 5));
	EXPECT_EQ(B_NAME_NOT_FOUND, message.ReplaceInt32("none", 5));
	EXPECT_EQ(B_BAD_INDEX, message.ReplaceString("name", 2, "x"));
	ASSERT_EQ(B_OK, message.ReplaceInt32("n", 10));
	int32 n;
	ASSERT_EQ(B_OK, message.FindInt32("n", &n));
	EXPECT_EQ(10, n);
	ASSERT_EQ(B_OK, message.ReplaceBool("flag", false));
	bool flag = true;
	ASSERT_EQ(B_OK, message.FindBool("flag", &flag));
	EXPECT_FALSE(flag);

	// The last item removed takes the name with it.
	ASSERT_EQ(B_OK, message.RemoveData("n"));
	EXPECT_EQ(B_NAME_NOT_FOUND, message.GetInfo("n", &type));
	ASSERT_EQ(B_OK, message.RemoveName("name"));
	EXPECT_EQ(B_NAME_NOT_FOUND, message.RemoveName("name"));
	// Only "m" and "flag" remain of the four names.
	EXPECT_EQ(2, message.CountNames(B_ANY_TYPE));
	EXPECT_EQ(B_OK, message.MakeEmpty());
	EXPECT_TRUE(message.IsEmpty());
	// MakeEmpty drops the fields but keeps the message code, unlike a failed Unflatten, which also
	// sets the code to 0.
	EXPECT_EQ((uint32)'LIST', message.what);
}

TEST(Message, CopiesAndAssignmentsAreIndependent)
{
	BMessage original = EveryType();
	// A snapshot in plain bytes, which later changes to either message cannot touch.
	std::string before = Flat(original);

	BMessage copy(original);
	EXPECT_EQ(before, Flat(copy));
	// One change of each kind: an item's value, a new field, a removed field and the code. Storage
	// shared with the original would show in at least one of them.
	copy.ReplaceString("string", "changed");
	copy.AddInt32("added", 1);
	copy.RemoveName("nested");
	copy.what = 'COPY';
	EXPECT_EQ(before, Flat(original)) << "changing a copy leaves the original";

	BMessage assigned('ASGN');
	// A field that the original lacks, so the test can tell replacement from merging.
	assigned.AddString("old", "field");
	assigned = original;
	EXPECT_FALSE(assigned.HasString("old"));
	EXPECT_EQ(before, Flat(assigned));
	original.MakeEmpty();
	EXPECT_EQ(before, Flat(assigned)) << "emptying the original leaves the assigned one";
	// The reference lets the message be assigned to itself without naming it on both sides. An
	// assignment that cleared its target before reading the source would lose the fields.
	BMessage& same = assigned;
	assigned = same;
	EXPECT_EQ(before, Flat(assigned)) << "assignment to itself";
}

TEST(Message, NestedMessagesAreCopiesAndNestingIsBounded)
{
	BMessage child('CHLD');
	child.AddString("state", "first");
	BMessage parent('PRNT');
	ASSERT_EQ(B_OK, parent.AddMessage("child", &child));
	child.ReplaceString("state", "second");
	BMessage found;
	ASSERT_EQ(B_OK, parent.FindMessage("child", &found));
	const char* state;
	ASSERT_EQ(B_OK, found.FindString("state", &state));
	EXPECT_STREQ("first", state) << "the nested message is a copy taken at AddMessage";

	ASSERT_EQ(B_OK, parent.ReplaceMessage("child", &child));
	ASSERT_EQ(B_OK, parent.FindMessage("child", &found));
	ASSERT_EQ(B_OK, found.FindString("state", &state));
	EXPECT_STREQ("second", state);
	// Unflattening bytes the message itself holds replaces it with them.
	BMessage twice(parent);
	const void* bytes;
	ssize_t size;
	ASSERT_EQ(B_OK, twice.FindData("child", B_MESSAGE_TYPE, &bytes, &size));
	// The bytes lie in storage owned by the message being replaced. Unflatten must finish reading
	// them before it lets the old fields go.
	ASSERT_EQ(B_OK, twice.Unflatten((const char*)bytes, size));
	EXPECT_EQ((uint32)'CHLD', twice.what);
	// The same hazard through FindMessage: the output is the message being searched, so its field
	// must not vanish before the nested one is read.
	ASSERT_EQ(B_OK, parent.FindMessage("child", &parent));
	EXPECT_EQ((uint32)'CHLD', parent.what);
	EXPECT_TRUE(parent.HasString("state"));

	// Nest deeper and deeper: at some depth AddMessage refuses, and every
	// depth it accepted survives flattening.
	BMessage chain('LEAF');
	int accepted = 0;
	for (int level = 0; level < 200; level++) {
		BMessage outer('NEST');
		// On refusal chain still holds the last accepted depth, as outer is dropped unused.
		if (outer.AddMessage("inner", &chain) != B_OK)
			break;
		chain = outer;
		accepted++;
	}
	EXPECT_GE(accepted, 16);
	// A count of 200 would mean the loop ran out without a refusal, that is, no limit at all.
	EXPECT_LT(accepted, 200);
	BMessage back;
	// The temporary string lives until the whole statement ends, so its data stays valid during
	// the call.
	ASSERT_EQ(B_OK, back.Unflatten(Flat(chain).data(), chain.FlattenedSize()));
	EXPECT_EQ(Flat(chain), Flat(back));
}

TEST(Message, FlattenRoundTripKeepsEveryTypeAndNesting)
{
	BMessage message = EveryType();
	std::string bytes = Flat(message);
	BMessage back;
	ASSERT_EQ(B_OK, back.Unflatten(bytes.data(), (ssize_t)bytes.size()));
	EXPECT_EQ((uint32)'EVRY', back.what);
	for (const TypeCase& c : TypeCases()) {
		for (int i = 0; i < 2; i++)
			EXPECT_TRUE(c.check(back, c.label, i)) << c.label << " " << i;
	}
	BMessage inner, innermost;
	ASSERT_EQ(B_OK, back.FindMessage("nested", &inner));
	ASSERT_EQ(B_OK, inner.FindMessage("innermost", &innermost));
	const char* deep;
	ASSERT_EQ(B_OK, innermost.FindString("deep", &deep));
	EXPECT_STREQ("down here", deep);
	const void* data;
	ssize_t size;
	ASSERT_EQ(B_OK, back.FindData("raw", B_RAW_TYPE, 1, &data, &size));
	// The empty second item must come back as an item of size 0 and not disappear.
	EXPECT_EQ(0, size);
	EXPECT_EQ(bytes, Flat(back)) << "field order and every byte survive";

	// An empty message has a flattened form too; a buffer may hold more.
	BMessage empty('EMPT');
	// Unflatten goes by the size in the header, so the eight extra characters are ignored.
	std::string emptyBytes = Flat(empty) + "trailing";
	ASSERT_EQ(B_OK, back.Unflatten(emptyBytes.data(), (ssize_t)emptyBytes.size()));
	EXPECT_EQ((uint32)'EMPT', back.what);
	EXPECT_TRUE(back.IsEmpty());

	// Too small a buffer is refused before anything is written.
	std::string small(bytes.size() - 1, 'x');
	EXPECT_EQ(B_BUFFER_OVERFLOW, message.Flatten(&small[0], (ssize_t)small.size()));
	EXPECT_EQ(std::string(bytes.size() - 1, 'x'), small);
}

TEST(Message, MalformedBytesAreRefusedAndLeaveTheMessageEmpty)
{
	BMessage sample('SMPL');
	sample.AddString("name", "value");
	sample.AddInt32("number", 42);
	std::string good = Flat(sample);

	// Every truncation of a good message.
	for (size_t length = 0; length < good.size(); length++) {
		// Starts with a code and a field, so the checks below prove that a failure clears old
		// content and does not merely leave an empty message alone.
		BMessage message('KEEP');
		message.AddInt32("old", 1);
		status_t status = message.Unflatten(good.data(), (ssize_t)length);
		EXPECT_TRUE(status == B_BAD_DATA || status == B_NOT_A_MESSAGE) << length;
		EXPECT_TRUE(message.IsEmpty()) << length;
		EXPECT_EQ(0u, message.what) << length;
	}

	// Each round wraps the previous bytes in a header, a field, a name and an item size, 20 + 12 +
	// 2 + 4 = 38 more bytes, ending at 38020. The sizes agree at each level, so only the depth can
	// be the reason for refusal.
	std::string deep = Raw().Header('LEAF', 0).Done();
	for (int level = 0; level < 1000; level++) {
		deep = Raw()
				   .Header('NEST', 1)
				   .Field(B_MESSAGE_TYPE, false, "m", 1)
				   .Name("m")
				   .U32((uint32)deep.size())
				   .Bytes(deep)
				   .Done();
	}
	std::string badMagic = good;
	badMagic[0] = 'X';
	std::string sizeTooBig = good;
	// One byte is enough to change the size, because the sample is 74 bytes long: 75 and 73 both
	// fit the low byte and the upper ones are 0.
	sizeTooBig[8] = (char)(good.size() + 1);
	std::string sizeTooSmall = good;
	sizeTooSmall[8] = (char)(good.size() - 1);
	std::string badVersion = good;
	// Offset 4 is the low byte of the version.
	badVersion[4] = 2;

	struct Case {
		const char* label;
		std::string bytes;
		status_t expected;
	};
	// Each entry aims at one broken rule and keeps the rest consistent. Some numbers are chosen
	// with care: 0x40000000 items of 4 bytes make 2^32, which is 0 in 32-bit arithmetic, so a
	// wrapped product would pass a length check. The item of 24 bytes holds a valid 20-byte
	// message and 4 more. The name length of 200 is written by hand because Field would compute a
	// matching one.
	const Case cases[] = {
		{"bad magic", badMagic, B_NOT_A_MESSAGE},
		{"not a message at all", "hello, world, this is text", B_NOT_A_MESSAGE},
		{"size beyond the bytes", sizeTooBig, B_BAD_DATA},
		{"size short of the fields", sizeTooSmall, B_BAD_DATA},
		{"unknown version", badVersion, B_BAD_DATA},
		{"size below the header", Raw().Header('X', 0, 10).Done(false), B_BAD_DATA},
		{"giant claimed size", Raw().Header('X', 0, 0x7fffffff).Done(false), B_BAD_DATA},
		{"header flags set", Raw().Bytes("KMSG").U16(1).U16(4).U32(20).U32(0).U32(0).Done(),
			B_BAD_DATA},
		{"more fields than bytes", Raw().Header('X', 1000000).Done(), B_BAD_DATA},
		{"field count past the fields",
			Raw().Header('X', 2).Field(B_INT32_TYPE, true, "a", 1).U32(4).Name("a").U32(7).Done(),
			B_BAD_DATA},
		{"bytes after the last field",
			Raw()
				.Header('X', 1)
				.Field(B_INT32_TYPE, true, "a", 1)
				.U32(4)
				.Name("a")
				.U32(7)
				.U32(0)
				.Done(),
			B_BAD_DATA},
		{"name without NUL",
			Raw()
				.Header('X', 1)
				.Field(B_INT32_TYPE, true, "ab", 1)
				.U32(4)
				.Bytes("abc")
				.U32(7)
				.Done(),
			B_BAD_DATA},
		{"name with an inner NUL",
			Raw()
				.Header('X', 1)
				.Field(B_INT32_TYPE, true, "abc", 1)
				.U32(4)
				.Bytes("a")
				.U8(0)
				.Bytes("c")
				.U8(0)
				.U32(7)
				.Done(),
			B_BAD_DATA},
		{"name past the end",
			Raw().Header('X', 1).U32(B_INT32_TYPE).U16(1).U16(200).U32(1).U32(4).Name("a").Done(),
			B_BAD_DATA},
		{"int32 items of 3 bytes",
			Raw()
				.Header('X', 1)
				.Field(B_INT32_TYPE, true, "a", 1)
				.U32(3)
				.Name("a")
				.Bytes("abc")
				.Done(),
			B_BAD_DATA},
		{"int32 field not marked fixed",
			Raw().Header('X', 1).Field(B_INT32_TYPE, false, "a", 1).Name("a").U32(4).U32(7).Done(),
			B_BAD_DATA},
		{"fixed items past the end",
			Raw()
				.Header('X', 1)
				.Field(B_INT32_TYPE, true, "a", 0x40000000)
				.U32(4)
				.Name("a")
				.U32(7)
				.Done(),
			B_BAD_DATA},
		{"field without items",
			Raw().Header('X', 1).Field(B_RAW_TYPE, false, "a", 0).Name("a").Done(), B_BAD_DATA},
		{"fixed field of empty items",
			Raw().Header('X', 1).Field('FIXD', true, "a", 5).U32(0).Name("a").Done(), B_BAD_DATA},
		{"item size past the end",
			Raw()
				.Header('X', 1)
				.Field(B_RAW_TYPE, false, "a", 1)
				.Name("a")
				.U32(100)
				.Bytes("ab")
				.Done(),
			B_BAD_DATA},
		{"more items than bytes",
			Raw().Header('X', 1).Field(B_RAW_TYPE, false, "a", 0xffffffff).Name("a").U32(0).Done(),
			B_BAD_DATA},
		{"string without NUL",
			Raw()
				.Header('X', 1)
				.Field(B_STRING_TYPE, false, "s", 1)
				.Name("s")
				.U32(3)
				.Bytes("abc")
				.Done(),
			B_BAD_DATA},
		{"string field marked fixed",
			Raw()
				.Header('X', 1)
				.Field(B_STRING_TYPE, true, "s", 1)
				.U32(3)
				.Name("s")
				.Bytes("ab")
				.U8(0)
				.Done(),
			B_BAD_DATA},
		{"same name twice",
			Raw()
				.Header('X', 2)
				.Field(B_INT32_TYPE, true, "a", 1)
				.U32(4)
				.Name("a")
				.U32(1)
				.Field(B_INT32_TYPE, true, "a", 1)
				.U32(4)
				.Name("a")
				.U32(2)
				.Done(),
			B_BAD_DATA},
		{"nested message of junk",
			Raw()
				.Header('X', 1)
				.Field(B_MESSAGE_TYPE, false, "m", 1)
				.Name("m")
				.U32(4)
				.Bytes("junk")
				.Done(),
			B_BAD_DATA},
		{"nested message with bytes after it",
			Raw()
				.Header('X', 1)
				.Field(B_MESSAGE_TYPE, false, "m", 1)
				.Name("m")
				.U32(24)
				.Bytes(Raw().Header('I', 0).Done())
				.U32(0)
				.Done(),
			B_BAD_DATA},
		{"nesting too deep", deep, B_BAD_DATA},
		{"ref item of junk",
			Raw()
				.Header('X', 1)
				.Field(B_REF_TYPE, false, "r", 1)
				.Name("r")
				.U32(4)
				.Bytes("junk")
				.Done(),
			B_BAD_DATA},
	};
	// Runs the same bytes through both readers, from memory and from a stream, which must agree on
	// the status and on leaving the message empty.
	for (const Case& c : cases) {
		BMessage message('KEEP');
		message.AddInt32("old", 1);
		EXPECT_EQ(c.expected, message.Unflatten(c.bytes.data(), (ssize_t)c.bytes.size()))
			<< c.label;
		EXPECT_TRUE(message.IsEmpty()) << c.label;
		BMallocIO stream;
		stream.Write(c.bytes.data(), c.bytes.size());
		// Writing left the position at the end, where a read would find nothing.
		stream.Seek(0, SEEK_SET);
		// The first attempt emptied the message, so it needs a field again for the second
		// emptiness check to mean anything.
		message.AddInt32("old", 1);
		EXPECT_EQ(c.expected, message.Unflatten(&stream)) << c.label << " (stream)";
		EXPECT_TRUE(message.IsEmpty()) << c.label << " (stream)";
	}

	// The hand-made form matches what Flatten writes, so the cases above
	// differ from good bytes only where they say.
	std::string same = Raw()
						   .Header('SMPL', 2)
						   .Field(B_STRING_TYPE, false, "name", 1)
						   .Name("name")
						   .U32(6)
						   .Bytes("value")
						   .U8(0)
						   .Field(B_INT32_TYPE, true, "number", 1)
						   .U32(4)
						   .Name("number")
						   .U32(42)
						   .Done();
	EXPECT_EQ(good, same);
}

namespace {

// Hands out at most one byte per Read, as a pipe may.
class TrickleIO : public BDataIO {
public:
	// Takes a copy of the bytes, so a temporary string may be passed.
	explicit TrickleIO(const std::string& bytes) : fBytes(bytes) {}
	ssize_t Read(void* buffer, size_t size) override
	{
		// Returning 0 marks the end of the data. The test also keeps fAt from passing the length,
		// so the copy below stays within the string.
		if (size == 0 || fAt >= fBytes.size())
			return 0;
		memcpy(buffer, fBytes.data() + fAt++, 1);
		return 1;
	}
	// Required by the base class; the tests only read from this stream.
	ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }
	// Tells how many bytes were taken, which shows whether a reader went past the end of its
	// message.
	size_t At() const { return fAt; }

private:
	std::string fBytes;
	size_t fAt = 0;
};

} // namespace

TEST(Message, StreamUnflattenStopsAtTheMessageEnd)
{
	BMessage first = EveryType();
	BMessage second('SCND');
	second.AddString("word", "two");
	// Holds two messages back to back and then text that is no message, so reading too much or too
	// little would spoil the next read.
	BMallocIO stream;
	ssize_t written = 0;
	ASSERT_EQ(B_OK, first.Flatten(&stream, &written));
	EXPECT_EQ(first.FlattenedSize(), written);
	ASSERT_EQ(B_OK, second.Flatten(&stream));
	const char stale[] = "stale bytes from an older, longer state";
	stream.Write(stale, sizeof(stale));
	stream.Seek(0, SEEK_SET);

	BMessage back;
	ASSERT_EQ(B_OK, back.Unflatten(&stream));
	EXPECT_EQ(Flat(first), Flat(back));
	// The position must be exactly where the second message begins, or the next call would not
	// find its magic.
	EXPECT_EQ(first.FlattenedSize(), stream.Position());
	ASSERT_EQ(B_OK, back.Unflatten(&stream));
	EXPECT_EQ((uint32)'SCND', back.what);
	EXPECT_EQ(first.FlattenedSize() + second.FlattenedSize(), stream.Position());
	// What follows begins with "stal" where the magic should be.
	EXPECT_EQ(B_NOT_A_MESSAGE, back.Unflatten(&stream));
	EXPECT_TRUE(back.IsEmpty());
	EXPECT_EQ(B_NOT_A_MESSAGE, back.Unflatten(&stream)) << "at the end of the stream";

	// Short reads are read on until the message is whole.
	TrickleIO trickle(Flat(second) + "more");
	ASSERT_EQ(B_OK, back.Unflatten(&trickle));
	EXPECT_EQ(Flat(second), Flat(back));
	// The four bytes of "more" stay unread: a reader must not fetch ahead, as a pipe cannot be
	// wound back.
	EXPECT_EQ((size_t)second.FlattenedSize(), trickle.At());

	// A claim of a large message over a stream of a few bytes fails on the
	// missing bytes.
	std::string claim = Raw().Header('BIG ', 1, 60 * 1024 * 1024).Done(false) + "some";
	TrickleIO liar(claim);
	EXPECT_EQ(B_BAD_DATA, back.Unflatten(&liar));
	// The reader went on to the last byte, so the failure came from the stream running dry and not
	// from the claimed size.
	EXPECT_EQ(claim.size(), liar.At());
}

TEST(Message, DropMarksComeFromTheirFields)
{
	BMessage message('DROP');
	EXPECT_FALSE(message.WasDropped());
	// Both marks are ordinary point fields under reserved names, so adding them by hand is enough
	// to make a message count as dropped.
	message.AddPoint("_drop_point_", BPoint(30, 40));
	message.AddPoint("_drop_offset_", BPoint(3, 4));
	EXPECT_TRUE(message.WasDropped());
	BPoint offset;
	// One call gives both marks: the point as its result and the offset through the argument. The
	// two points differ, so mixing up the fields would show.
	EXPECT_EQ(BPoint(30, 40), message.DropPoint(&offset));
	EXPECT_EQ(BPoint(3, 4), offset);
}
