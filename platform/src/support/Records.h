// Fixed-layout records of the kit's byte formats (resource files, flattened
// messages), where integers are little-endian. A record is copied out of or
// into the bytes whole, so no field is read unaligned; an overload of
// convert(Record*) beside each record's definition swaps its integers
// between the format's order and the host's (the same swap either way).
#ifndef _KIT_RECORDS_H
#define _KIT_RECORDS_H

#include <string.h>

#include <ByteOrder.h>

// A lone little-endian 32-bit word, such as an item's size.
inline void convert(uint32* word)
{
	*word = B_HOST_TO_LENDIAN_INT32(*word);
}

namespace kit {

template <typename Record> Record read_record(const void* at)
{
	Record record;
	memcpy(&record, at, sizeof(record));
	convert(&record);
	return record;
}

template <typename Record> void write_record(Record record, void* at)
{
	convert(&record);
	memcpy(at, &record, sizeof(record));
}

} // namespace kit

#endif
