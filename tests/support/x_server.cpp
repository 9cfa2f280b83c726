/*
 * Runs an Xvfb process for a test and acts on the windows there through an Xlib connection of its
 * own. Start() launches the server, learns its display number through a pipe, exports DISPLAY and
 * connects; the window helpers use that connection, so they need a successful Start() and no
 * Kill() since. Programs run through Spawn() find the server by the exported DISPLAY, and Finish()
 * collects their exit status. Captured windows and PNG files both end up as a Picture, so they can
 * be compared byte by byte.
 */
#include "tests/support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testenv {

namespace {

	// A window that went away between two calls is no reason to end the test.
	int ignore_x_error(Display*, XErrorEvent*)
	{
		return 0;
	}

	// The header keeps the connection as void*, so tests including it do not take in Xlib's names
	// and macros.
	Display* connection(void* pointer)
	{
		return static_cast<Display*>(pointer);
	}

} // namespace

uint32_t Picture::At(int x, int y) const
{
	// In a picture 10 wide, the pixel (3, 2) starts at byte (2 * 10 + 3) * 3 = 69. Nothing is
	// checked here: x and y must lie inside the picture.
	size_t i = ((size_t)y * width + x) * 3;
	return ((uint32_t)rgb[i] << 16) | ((uint32_t)rgb[i + 1] << 8) | rgb[i + 2];
}

bool Picture::ReadPng(const std::string& path)
{
	png_image image = {};
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str()))
		return false;
	// Makes libpng convert whatever the file holds to three bytes a pixel. It has to be set before
	// PNG_IMAGE_SIZE, which computes the buffer size from it.
	image.format = PNG_FORMAT_RGB;
	width = image.width;
	height = image.height;
	rgb.resize(PNG_IMAGE_SIZE(image));
	// The size fields are overwritten by now, so after a failure the picture no longer holds its
	// former image.
	return png_image_finish_read(&image, NULL, rgb.data(), 0, NULL) != 0;
}

bool Picture::WritePng(const std::string& path) const
{
	png_image image = {};
	image.version = PNG_IMAGE_VERSION;
	image.width = width;
	image.height = height;
	image.format = PNG_FORMAT_RGB;
	return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, NULL) != 0;
}

XServer::~XServer()
{
	if (fConnection != NULL)
		XCloseDisplay(connection(fConnection));
	if (fPid > 0) {
		kill(fPid, SIGTERM);
		// Waiting reaps the child, so no zombie is left and the server is gone when the destructor
		// returns. After Kill() fPid is -1 and this is skipped.
		int status;
		waitpid(fPid, &status, 0);
	}
	// The name is set just before DISPLAY is, so an object that never got that far leaves the
	// variable alone.
	if (!fName.empty())
		unsetenv("DISPLAY");
}

void XServer::Kill()
{
	// The test's own connection goes first: Xlib would end the test.
	if (fConnection != NULL)
		XCloseDisplay(connection(fConnection));
	fConnection = NULL;
	if (fPid <= 0)
		return;
	kill(fPid, SIGKILL);
	int status;
	waitpid(fPid, &status, 0);
	fPid = -1;
}

bool XServer::Start(int width, int height, const std::string& log, std::string* reason)
{
	// Xvfb picks a free display number itself and writes it to the pipe.
	int fds[2];
	if (pipe(fds) != 0) {
		*reason = "no pipe";
		return false;
	}
	// Only the read end is closed in the child. The write end must stay open across the exec,
	// because its number is passed to Xvfb on the command line.
	fcntl(fds[0], F_SETFD, FD_CLOEXEC);
	std::string fd = std::to_string(fds[1]);
	std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
	const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
		"-nolisten", "tcp", "-noreset", NULL};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The actions run in order: standard output is opened on the log first, then standard error is
	// made a copy of it.
	posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	int spawned = posix_spawnp(&fPid, "Xvfb", &actions, NULL, (char* const*)argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	// With the parent's copy closed, a server that dies early ends the pipe and the read below
	// sees it at once; otherwise the loop would sit out its time-out.
	close(fds[1]);
	if (spawned != 0) {
		close(fds[0]);
		fPid = -1;
		*reason = "Xvfb cannot be started (is Debian's xvfb installed?)";
		return false;
	}
	std::string number;
	for (;;) {
		struct pollfd wait = {fds[0], POLLIN, 0};
		char c;
		// Each byte gets up to ten seconds. A time-out, the end of the pipe and the newline all
		// stop the loop, so "99" and a newline give the display ":99".
		if (poll(&wait, 1, 10000) != 1 || read(fds[0], &c, 1) != 1 || c == '\n')
			break;
		number += c;
	}
	close(fds[0]);
	if (number.empty()) {
		*reason = "Xvfb gave no display number (see " + log + ")";
		// The process may still be running; fPid stays set so that the destructor ends it.
		return false;
	}
	fName = ":" + number;
	setenv("DISPLAY", fName.c_str(), 1);
	// The handler is process-wide and replaces Xlib's default, which exits the program on an error
	// such as a stale window id.
	XSetErrorHandler(ignore_x_error);
	fConnection = XOpenDisplay(fName.c_str());
	if (fConnection == NULL) {
		*reason = "cannot connect to Xvfb at " + fName;
		return false;
	}
	return true;
}

std::string XServer::WindowTitle(unsigned long window)
{
	Display* display = connection(fConnection);
	Atom name = XInternAtom(display, "_NET_WM_NAME", False);
	Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
	Atom type;
	int format;
	unsigned long count, after;
	unsigned char* data = NULL;
	std::string title;
	// The length counts 32-bit units, so up to 16384 bytes of title are fetched. A window without
	// this property leaves data null, and the older WM_NAME is tried instead.
	if (XGetWindowProperty(display, window, name, 0, 4096, False, utf8, &type, &format, &count,
			&after, &data)
			== Success
		&& data != NULL) {
		title.assign((const char*)data, count);
		XFree(data);
		return title;
	}
	char* plain = NULL;
	if (XFetchName(display, window, &plain) && plain != NULL) {
		title = plain;
		XFree(plain);
	}
	return title;
}

unsigned long XServer::FindWindow(const std::string& title, int timeoutMs)
{
	Display* display = connection(fConnection);
	unsigned long found = 0;
	// The condition is tried before any waiting, so even a time-out of 0 looks once. Only direct
	// children of the root are searched, and each look fetches a new list that has to be freed.
	WaitUntil(
		[&]() {
			Window root, parent, *children = NULL;
			unsigned int count = 0;
			if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
				return false;
			for (unsigned int i = 0; i < count && found == 0; i++) {
				if (WindowTitle(children[i]) == title)
					found = children[i];
			}
			if (children != NULL)
				XFree(children);
			return found != 0;
		},
		timeoutMs);
	return found;
}

bool XServer::WindowExists(unsigned long window)
{
	XWindowAttributes attributes;
	// For a window that is gone, the installed error handler lets the call return 0 instead of
	// ending the program.
	return XGetWindowAttributes(connection(fConnection), window, &attributes) != 0;
}

bool XServer::WindowSize(unsigned long window, int* width, int* height)
{
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(connection(fConnection), window, &attributes))
		return false;
	*width = attributes.width;
	*height = attributes.height;
	return true;
}

bool XServer::IsMapped(unsigned long window)
{
	XWindowAttributes attributes;
	// IsViewable also requires every ancestor to be mapped; a mapped window inside an unmapped one
	// gives false.
	return XGetWindowAttributes(connection(fConnection), window, &attributes)
		&& attributes.map_state == IsViewable;
}

bool XServer::Capture(unsigned long window, Picture* picture)
{
	Display* display = connection(fConnection);
	int width, height;
	if (!WindowSize(window, &width, &height))
		return false;
	// The server refuses this for a window that is not viewable or reaches beyond the screen,
	// which comes back as NULL.
	XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
	if (image == NULL)
		return false;
	picture->width = width;
	picture->height = height;
	picture->rgb.resize((size_t)width * height * 3);
	if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000
		&& image->green_mask == 0xff00 && image->blue_mask == 0xff) {
		// The common case, read straight: blue, green, red, unused.
		for (int y = 0; y < height; y++) {
			// Rows are found by bytes_per_line, which may include padding, while the picture's
			// rows are packed.
			const uint8_t* in = (const uint8_t*)image->data + (size_t)y * image->bytes_per_line;
			uint8_t* out = &picture->rgb[(size_t)y * width * 3];
			for (int x = 0; x < width; x++, in += 4, out += 3) {
				out[0] = in[2];
				out[1] = in[1];
				out[2] = in[0];
			}
		}
		XDestroyImage(image);
		return true;
	}
	// Shifts the mask's lowest set bit down to bit 0 and takes eight bits from there: pixel
	// 0x123456 with mask 0xff00 is shifted by 8 and gives 0x34. The test for zero keeps an empty
	// mask from looping forever.
	auto channel = [](unsigned long pixel, unsigned long mask) {
		int shift = 0;
		while (mask != 0 && (mask & 1) == 0) {
			mask >>= 1;
			shift++;
		}
		return (uint8_t)((pixel >> shift) & 0xff);
	};
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			unsigned long pixel = XGetPixel(image, x, y);
			uint8_t* out = &picture->rgb[((size_t)y * width + x) * 3];
			out[0] = channel(pixel, image->red_mask);
			out[1] = channel(pixel, image->green_mask);
			out[2] = channel(pixel, image->blue_mask);
		}
	}
	XDestroyImage(image);
	return true;
}

bool XServer::RequestClose(unsigned long window)
{
	Display* display = connection(fConnection);
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	// Xlib takes format 32 data as longs, whatever their size on the machine.
	event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
	event.xclient.data.l[1] = CurrentTime;
	// With an empty event mask the event goes to the client that created the window. True means
	// only that it was sent; the program may take its time to close or decline.
	bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
	// No reply is awaited, so without the flush the request could stay in Xlib's buffer.
	XFlush(display);
	return sent;
}

bool XServer::AddKeysym(const std::string& name)
{
	Display* display = connection(fConnection);
	KeySym keysym = XStringToKeysym(name.c_str());
	if (keysym == NoSymbol)
		return false;
	int low, high, perCode;
	XDisplayKeycodes(display, &low, &high);
	KeySym* map = XGetKeyboardMapping(display, low, high - low + 1, &perCode);
	if (map == NULL)
		return false;
	// 0 can stand for "none found" because X keycodes start at 8.
	int free = 0;
	for (int code = high; code >= low && free == 0; code--) {
		bool unused = true;
		// The map holds perCode keysyms for each keycode, starting at low: with low 8 and perCode
		// 7, keycode 10 has entries 14 to 20. A key is free when all of its entries are empty.
		for (int i = 0; i < perCode; i++)
			unused = unused && map[(code - low) * perCode + i] == NoSymbol;
		if (unused)
			free = code;
	}
	XFree(map);
	if (free == 0)
		return false;
	// The same symbol with and without Shift, so the state of Shift does not change what is typed.
	KeySym symbols[2] = {keysym, keysym};
	XChangeKeyboardMapping(display, free, 2, symbols, 1);
	// Waits until the server has handled the change, so that a program started next finds the new
	// key.
	XSync(display, False);
	return true;
}

int XServer::Xdotool(const std::vector<std::string>& arguments)
{
	std::vector<std::string> command = {"xdotool"};
	command.insert(command.end(), arguments.begin(), arguments.end());
	return Finish(Spawn(command, "/dev/null"));
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output)
{
	// The argument array wants writable char pointers; these copies provide them and must outlive
	// the spawn call. The list must name at least the program.
	std::vector<std::string> copies(arguments);
	std::vector<char*> argv;
	for (std::string& argument : copies)
		argv.push_back(&argument[0]);
	argv.push_back(NULL);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
		0644);
	posix_spawn_file_actions_adddup2(&actions, 1, 2);
	pid_t pid;
	if (posix_spawnp(&pid, argv[0], &actions, NULL, argv.data(), environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

int Finish(pid_t pid)
{
	int status;
	// The test for pid comes first because waitpid() takes -1 as any child and would reap some
	// other process after a failed Spawn().
	if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

} // namespace testenv
