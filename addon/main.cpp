#include <stdio.h>

int main(int, char**)
{
	printf("Note\n");
	return 0;
}
