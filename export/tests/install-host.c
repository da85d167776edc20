/* A host built against the installed library only: <kelmatlab.h> and -lkelmatlab. */
#include <kelmatlab.h>
#include <stdio.h>
#include <string.h>

/* The argument must name a file that does not exist; the exit status is 2 for a wrong argument
   count, 1 for a failed check. */
int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const char* date = get_library_date();
    /* "Mmm dd yyyy" */
    if (date == NULL || strlen(date) != 11)
    {
        fprintf(stderr, "get_library_date: unexpected '%s'\n", date ? date : "(null)");
        return 1;
    }
    /* Only an index of exactly 0 with a non-empty error text passes; a negative index fails too. */
    const int index = open_file(argv[1]);
    const char* error = get_last_open_error();
    if (index != 0 || error == NULL || error[0] == '\0')
    {
        fprintf(stderr, "open_file of a missing file: %d, '%s'\n", index, error ? error : "(null)");
        return 1;
    }
    printf("host ok: %s, missing file gives %d\n", date, index);
    return 0;
}
