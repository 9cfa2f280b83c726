#include "test_env.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#ifndef KIT_BUILD_DIR
#define KIT_BUILD_DIR "."
#endif
#ifndef KIT_SOURCE_DIR
#define KIT_SOURCE_DIR "."
#endif

namespace testenv {

namespace {
	std::string sRoot;
}

const std::string& Root()
{
	return sRoot;
}

std::string Path(const std::string& relative)
{
	return sRoot + "/" + relative;
}

std::string UserSettings()
{
	return Path("user/settings");
}

std::string CommonSettings()
{
	return Path("common/settings");
}

void WriteFile(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), bytes.size());
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream buffer;
	buffer << in.rdbuf();
	return buffer.str();
}

bool Exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path)
{
	std::string partial;
	std::stringstream parts(path);
	std::string part;
	if (!path.empty() && path[0] == '/')
		partial = "";
	while (std::getline(parts, part, '/')) {
		if (part.empty())
			continue;
		partial += "/" + part;
		mkdir(partial.c_str(), 0755);
	}
}

void RemoveTree(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return;
	if (S_ISDIR(st.st_mode)) {
		if (DIR* dir = opendir(path.c_str())) {
			while (struct dirent* entry = readdir(dir)) {
				if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
					continue;
				RemoveTree(path + "/" + entry->d_name);
			}
			closedir(dir);
		}
		rmdir(path.c_str());
	} else
		unlink(path.c_str());
}

std::string BuildPath(const std::string& relative)
{
	return std::string(KIT_BUILD_DIR) + "/" + relative;
}

std::string SourcePath(const std::string& relative)
{
	return std::string(KIT_SOURCE_DIR) + "/" + relative;
}

int RunCommand(const std::string& command, const std::string& input, std::string* output)
{
	std::string inputPath = Path("command-input");
	WriteFile(inputPath, input);
	std::string full = "(" + command + ") < '" + inputPath + "'";
	FILE* pipe = popen(full.c_str(), "r");
	if (pipe == NULL)
		return -1;
	std::string collected;
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		collected.append(buffer, got);
	int status = pclose(pipe);
	if (output != NULL)
		*output = collected;
	if (status == -1 || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

} // namespace testenv

int main(int argc, char** argv)
{
	char pattern[] = "/tmp/kit-test.XXXXXX";
	if (mkdtemp(pattern) == NULL) {
		perror("mkdtemp");
		return 2;
	}
	testenv::sRoot = pattern;
	using testenv::Path;
	testenv::MakeDirs(Path("user/settings"));
	testenv::MakeDirs(Path("common/settings"));
	testenv::MakeDirs(Path("home"));
	testenv::MakeDirs(Path("run"));
	chmod(Path("run").c_str(), 0700);
	setenv("HOME", Path("home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", Path("home/.config").c_str(), 1);
	setenv("XDG_DATA_HOME", Path("home/.local/share").c_str(), 1);
	setenv("XDG_CONFIG_DIRS", Path("etc/xdg").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", Path("run").c_str(), 1);
	setenv("B_USER_SETTINGS_DIRECTORY", Path("user/settings").c_str(), 1);
	setenv("B_COMMON_SETTINGS_DIRECTORY", Path("common/settings").c_str(), 1);
	setenv("B_TRASH_DIRECTORY", Path("home/.local/share/Trash").c_str(), 1);

	::testing::InitGoogleTest(&argc, argv);
	int result = RUN_ALL_TESTS();
	if (getenv("KIT_KEEP_TEST_TREE") == NULL)
		testenv::RemoveTree(testenv::sRoot);
	return result;
}
