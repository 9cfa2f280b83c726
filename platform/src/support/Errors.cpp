/*
 * Turns errno values into the kit's status codes, and status codes into short English texts.
 * Several errno values share one status, so a caller that needs the exact cause must keep errno
 * itself. The texts are string literals, which callers must not free, and a code without a text of
 * its own, B_OK included, gives "error".
 */
#include <errno.h>

#include <Errors.h>

int kit_status_from_errno(int error)
{
	switch (error) {
	case 0:
		return B_OK;
	case ENOMEM:
		return B_NO_MEMORY;
	case EIO:
		return B_IO_ERROR;
	case EACCES:
	case EPERM:
		return B_PERMISSION_DENIED;
	case EINVAL:
		return B_BAD_VALUE;
	case ETIMEDOUT:
		return B_TIMED_OUT;
	case EINTR:
		return B_INTERRUPTED;
	// On Linux EWOULDBLOCK is the same number, so this case covers it too.
	case EAGAIN:
		return B_WOULD_BLOCK;
	case EBUSY:
		return B_BUSY;
	case EEXIST:
		return B_FILE_EXISTS;
	case ENOENT:
		return B_ENTRY_NOT_FOUND;
	case ENAMETOOLONG:
		return B_NAME_TOO_LONG;
	case ENOTDIR:
		return B_NOT_A_DIRECTORY;
	case ENOTEMPTY:
		return B_DIRECTORY_NOT_EMPTY;
	case ENOSPC:
	case EDQUOT:
		return B_DEVICE_FULL;
	case EROFS:
		return B_READ_ONLY_DEVICE;
	case EISDIR:
		return B_IS_A_DIRECTORY;
	case EMFILE:
	case ENFILE:
		return B_NO_MORE_FDS;
	case EXDEV:
		return B_CROSS_DEVICE_LINK;
	case ELOOP:
		return B_LINK_LIMIT;
	case EPIPE:
		return B_BUSTED_PIPE;
	// EOPNOTSUPP has the same value on Linux; a case of its own would be a duplicate and not
	// compile.
	case ENOTSUP:
	case ENOSYS:
		return B_UNSUPPORTED;
	case EBADF:
		return B_FILE_ERROR;
	// Linux reports a missing extended attribute with this, so it counts as an entry that is not
	// there.
	case ENODATA:
		return B_ENTRY_NOT_FOUND;
	case E2BIG:
	case ERANGE:
		return B_BAD_VALUE;
	default:
		return B_ERROR;
	}
}

const char* kit_status_text(int status)
{
	switch (status) {
	case B_BAD_DATA:
		return "not in the expected format, or damaged";
	case B_BAD_TYPE:
		// What the kit's files give for a name that is no regular file.
		return "not a regular file";
	case B_ENTRY_NOT_FOUND:
		return "no such file or folder";
	case B_PERMISSION_DENIED:
		return "permission denied";
	case B_NOT_ALLOWED:
		return "not allowed";
	case B_NO_MEMORY:
		return "out of memory";
	case B_NAME_TOO_LONG:
		return "name too long";
	case B_NOT_A_DIRECTORY:
		return "not a folder";
	case B_IS_A_DIRECTORY:
		return "is a folder";
	case B_DEVICE_FULL:
		return "device full";
	case B_READ_ONLY_DEVICE:
		return "read-only device";
	case B_UNSUPPORTED:
		return "not supported by the file system";
	case B_BAD_VALUE:
		return "bad value";
	case B_IO_ERROR:
		return "input/output error";
	case B_NO_MORE_FDS:
		return "too many open files";
	case B_LINK_LIMIT:
		return "too many levels of symbolic links";
	case B_TIMED_OUT:
		return "timed out";
	case B_BUSTED_PIPE:
		return "no reader at the other end of the pipe";
	default:
		return "error";
	}
}
