/* Preloaded by DRAVVEL_SANITIZE=1 ./scripts/test.sh: dlclose does nothing, so every shared library
 * stays loaded until the process ends. The GL driver (llvmpipe) keeps memory for the life of the
 * process in its own globals and is unloaded when the X connection closes; LeakSanitizer, which
 * runs at exit, would then see that memory as leaked from an unknown module that no suppression
 * can name. Kept loaded, the memory stays reachable and nothing needs suppressing. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
