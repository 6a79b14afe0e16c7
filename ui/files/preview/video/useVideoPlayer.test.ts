import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  CONTROLS_HIDE_MS,
  CURSOR_HIDE_MS,
  formatTime,
  muteIcon,
  useVideoPlayer,
  type MediaLike,
} from './useVideoPlayer'

function fakeMedia(duration = 120, refuseAutoplay = false) {
  const media = {
    currentTime: 0,
    duration,
    paused: true,
    muted: false,
    volume: 1,
    playbackRate: 1,
    play: vi.fn(() => {
      if (refuseAutoplay) return Promise.reject(new DOMException('not allowed', 'NotAllowedError'))
      media.paused = false
      return Promise.resolve()
    }),
    pause: vi.fn(() => {
      media.paused = true
    }),
  }
  return media satisfies MediaLike
}

function player(duration?: number, refuseAutoplay?: boolean) {
  const p = useVideoPlayer()
  const media = fakeMedia(duration, refuseAutoplay)
  const fullscreen = { enter: vi.fn(), exit: vi.fn() }
  p.attach(media, fullscreen)
  return { p, media, fullscreen }
}

const key = (k: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) => ({
  key: k,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
})

beforeEach(() => {
  vi.useFakeTimers()
})
afterEach(() => {
  vi.useRealTimers()
})

describe('video player start', () => {
  it('starts muted at volume 100 and switches the sound on 100 ms later', async () => {
    const { p, media } = player()
    p.onLoadedMetadata()
    await vi.advanceTimersByTimeAsync(0)
    expect(media.play).toHaveBeenCalledOnce()
    expect([p.state.muted, media.muted, p.state.volume, p.state.duration]).toEqual([true, true, 100, 120])
    await vi.advanceTimersByTimeAsync(99)
    expect(media.muted).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect([p.state.muted, media.muted, media.volume]).toEqual([false, false, 1])
  })

  it('when the platform refuses to play by itself, the sound is on at 100 and it waits', async () => {
    const { p, media } = player(120, true)
    p.onLoadedMetadata()
    await vi.advanceTimersByTimeAsync(0)
    expect([p.state.playing, p.state.muted, media.muted, p.state.volume]).toEqual([false, false, false, 100])
  })
})

describe('video sound rules', () => {
  it.each([
    // start muted, start volume, action, muted after, volume after
    [true, 0, 'toggle', false, 50],
    [true, 30, 'toggle', false, 30],
    [false, 80, 'toggle', true, 80],
    [false, 80, 'slider 0', true, 0],
    [true, 40, 'slider 60', false, 60],
  ] as const)('muted %s at %i, %s → muted %s at %i', (muted, volume, action, mutedAfter, volumeAfter) => {
    const { p, media } = player()
    p.setVolume(volume)
    if (muted !== p.state.muted) p.toggleMute()
    if (action === 'toggle') p.toggleMute()
    else p.setVolume(Number(action.split(' ')[1]))
    expect([p.state.muted, p.state.volume]).toEqual([mutedAfter, volumeAfter])
    expect([media.muted, media.volume]).toEqual([mutedAfter, volumeAfter / 100])
  })

  it.each([
    [true, 80, '🔇'],
    [false, 0, '🔇'],
    [false, 49, '🔉'],
    [false, 50, '🔊'],
  ])('muted %s at %i shows %s', (muted, volume, icon) => {
    expect(muteIcon(muted, volume)).toBe(icon)
  })
})

describe('video keys', () => {
  it.each([
    // start, key, modifiers, end
    [60, 'ArrowRight', {}, 65],
    [60, 'ArrowLeft', {}, 55],
    [2, 'ArrowLeft', {}, 0],
    [118, 'ArrowRight', {}, 120],
    [60, 'ArrowRight', { ctrlKey: true }, 90],
    [110, 'ArrowRight', { ctrlKey: true }, 120],
    [60, 'ArrowLeft', { ctrlKey: true }, 30],
    [10, 'ArrowLeft', { ctrlKey: true }, 0],
  ])('at %is, %s %o goes to %is', (start, k, mods, end) => {
    const { p, media } = player(120)
    media.currentTime = start
    expect(p.handleKey(key(k, mods))).toBe(true)
    expect(media.currentTime).toBe(end)
    expect(p.state.progress).toBeCloseTo((end / 120) * 100)
  })

  it('Space plays and pauses; Alt+Enter switches full screen; other keys are not taken', () => {
    const { p, media, fullscreen } = player()
    expect(p.handleKey(key(' '))).toBe(true)
    expect(media.play).toHaveBeenCalledOnce()
    expect(p.handleKey(key('Enter', { altKey: true }))).toBe(true)
    expect(p.state.fullscreen).toBe(true)
    expect(fullscreen.enter).toHaveBeenCalledOnce()
    expect(p.handleKey(key('Enter'))).toBe(false)
    expect(p.handleKey(key('ArrowUp'))).toBe(false)
    expect(p.handleKey(key('ArrowRight', { shiftKey: true }))).toBe(false)
  })

  it('the position slider seeks only when the duration is known', () => {
    const { p, media } = player(Number.NaN)
    p.seekToPercent(50)
    expect(media.currentTime).toBe(0)
    const known = player(200)
    known.p.onTimeUpdate()
    known.p.seekToPercent(25)
    expect(known.media.currentTime).toBe(50)
  })
})

describe('full screen timers', () => {
  it('controls hide 1000 ms after the pointer last moved and show again on movement', async () => {
    const { p } = player()
    p.toggleFullscreen()
    p.onPointerMove()
    await vi.advanceTimersByTimeAsync(CONTROLS_HIDE_MS - 1)
    expect(p.state.controlsVisible).toBe(true)
    p.onPointerMove()
    await vi.advanceTimersByTimeAsync(CONTROLS_HIDE_MS - 1)
    expect(p.state.controlsVisible).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(p.state.controlsVisible).toBe(false)
    p.onPointerMove()
    expect(p.state.controlsVisible).toBe(true)
  })

  it('the pointer hides 2000 ms after it last moved, only while playing', async () => {
    const { p } = player()
    p.toggleFullscreen()
    p.onPointerMove()
    await vi.advanceTimersByTimeAsync(CURSOR_HIDE_MS)
    expect(p.state.cursorHidden).toBe(false)
    p.onPlay()
    p.onPointerMove()
    await vi.advanceTimersByTimeAsync(CURSOR_HIDE_MS - 1)
    expect(p.state.cursorHidden).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(p.state.cursorHidden).toBe(true)
    p.onPointerMove()
    expect(p.state.cursorHidden).toBe(false)
  })

  it('outside full screen nothing hides', async () => {
    const { p } = player()
    p.onPlay()
    p.onPointerMove()
    await vi.advanceTimersByTimeAsync(5000)
    expect([p.state.controlsVisible, p.state.cursorHidden]).toEqual([true, false])
  })

  it('reset stops the timers and restores every field', async () => {
    const { p, media, fullscreen } = player()
    p.onLoadedMetadata()
    await vi.advanceTimersByTimeAsync(200)
    p.setRate(2)
    p.toggleFullscreen()
    p.onPlay()
    p.reset()
    expect(media.pause).toHaveBeenCalled()
    expect(fullscreen.exit).toHaveBeenCalledOnce()
    await vi.advanceTimersByTimeAsync(5000)
    expect({ ...p.state }).toEqual({
      playing: false,
      currentTime: 0,
      duration: 0,
      progress: 0,
      playbackRate: 1,
      muted: true,
      volume: 100,
      fullscreen: false,
      controlsVisible: true,
      cursorHidden: false,
    })
  })
})

describe('time display', () => {
  it.each([
    [0, '0:00'],
    [9.9, '0:09'],
    [65, '1:05'],
    [3725, '62:05'],
    [Number.NaN, '0:00'],
    [Number.POSITIVE_INFINITY, '0:00'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatTime(seconds)).toBe(text)
  })
})
