/* The C interface of the session reader: open a session file by path, list and read its
 * channels, laps, GPS channels and metadata. Pure C99; loadable by a host's header parser. */
#ifndef KELMATLAB_H
#define KELMATLAB_H

#if defined(_WIN32)
#define KELMATLAB_API __declspec(dllexport)
#else
#define KELMATLAB_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* KELMATLAB_H */
