// Small helpers shared by the storage kit's tests.
#ifndef STORAGE_TEST_UTIL_H
#define STORAGE_TEST_UTIL_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_env.h"

namespace storagetest {

// A fresh folder inside the test tree.
inline std::string FreshFolder(const char* name)
{
	std::string pattern = testenv::Path(std::string(name) + ".XXXXXX");
	char buffer[1024];
	snprintf(buffer, sizeof(buffer), "%s", pattern.c_str());
	if (mkdtemp(buffer) == NULL)
		return std::string();
	return buffer;
}

// Sets (or, with NULL, removes) an environment variable for one scope.
class ScopedEnv {
public:
	ScopedEnv(const char* name, const char* value) : fName(name)
	{
		const char* old = getenv(name);
		fHad = old != NULL;
		if (fHad)
			fOld = old;
		if (value != NULL)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~ScopedEnv()
	{
		if (fHad)
			setenv(fName.c_str(), fOld.c_str(), 1);
		else
			unsetenv(fName.c_str());
	}

private:
	std::string fName;
	std::string fOld;
	bool fHad;
};

// Changes the working folder for one scope.
class ScopedCwd {
public:
	explicit ScopedCwd(const std::string& path)
	{
		char* old = getcwd(NULL, 0);
		fOld = old != NULL ? old : "/";
		free(old);
		fOk = chdir(path.c_str()) == 0;
	}
	~ScopedCwd()
	{
		if (chdir(fOld.c_str()) != 0)
			abort();
	}
	bool Ok() const { return fOk; }

private:
	std::string fOld;
	bool fOk;
};

} // namespace storagetest

#endif
