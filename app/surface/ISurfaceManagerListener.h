// Observers of the surface manager: told when a surface became stale or was refined, and when
// its vertex colours are to be recomputed. Called synchronously on the user-interface thread.
#pragma once

class ISurfaceManagerListener {
public:
    virtual ~ISurfaceManagerListener() = default;
    virtual void OnSurfaceChanged() {}
    virtual void OnSurfaceColorsChanged() {}
};
