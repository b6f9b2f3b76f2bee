/* Linked into the programs of the sanitizer builds only. Libraries stay
 * mapped until the process ends, so that LeakSanitizer, which checks at exit,
 * can tell which library kept a block: the GL driver is otherwise unloaded
 * first, and what it keeps shows as "<unknown module>", which no suppression
 * can name. */
int dlclose(void* handle);

int dlclose(void* handle) {
    (void)handle;
    return 0;
}
