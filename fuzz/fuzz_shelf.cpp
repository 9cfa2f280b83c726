// Arbitrary bytes as a shelf's stream: the shelf restores what it can (most
// often nothing) and must never crash, overrun or leak. Whatever it restored
// is saved again and restored from that, which must give as many
// replicants.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <DataIO.h>
#include <Shelf.h>
#include <View.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMemoryIO input(data, size);
	BView holder(BRect(0, 0, 400, 300), "holder", B_FOLLOW_ALL, 0);
	int32 restored = 0;
	BMallocIO saved;
	{
		BShelf shelf(&input, &holder);
		restored = shelf.CountReplicants();
		for (int32 i = 0; i < restored; i++) {
			BView* view = NULL;
			if (shelf.ReplicantAt(i, &view) == NULL || view == NULL)
				abort();
		}
		shelf.SetSaveLocation(&saved);
		if (shelf.Save() != B_OK)
			abort();
		shelf.SetDirty(false);
	}
	if (holder.CountChildren() != 0)
		abort();

	saved.Seek(0, SEEK_SET);
	BShelf again(&saved, &holder);
	if (again.CountReplicants() != restored)
		abort();
	again.SetDirty(false);
	return 0;
}
