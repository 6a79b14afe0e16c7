// The preview's own media player: its state, the rules of its controls, its keys and its two timers
// (controls and pointer hiding in full screen). The media element is reached through `MediaLike`, so
// the rules run without a browser.
import { reactive, readonly } from 'vue'

/** The parts of an HTMLMediaElement the player drives. */
export interface MediaLike {
  currentTime: number
  readonly duration: number
  readonly paused: boolean
  muted: boolean
  /** 0 to 1. */
  volume: number
  playbackRate: number
  play(): Promise<void> | void
  pause(): void
}

/** Full screen of the player's box (player and controls together). */
export interface FullscreenLike {
  enter(): Promise<void> | void
  exit(): Promise<void> | void
}

export interface VideoState {
  playing: boolean
  currentTime: number
  duration: number
  /** 0 to 100. */
  progress: number
  playbackRate: number
  muted: boolean
  /** 0 to 100. */
  volume: number
  fullscreen: boolean
  controlsVisible: boolean
  cursorHidden: boolean
}

export type VideoKey = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>

export const PLAYBACK_RATES = [0.25, 0.5, 1, 1.25, 1.5, 1.75, 2] as const
export const CONTROLS_HIDE_MS = 1000
export const CURSOR_HIDE_MS = 2000
/** After playback starts muted, the sound comes on this much later. */
export const UNMUTE_DELAY_MS = 100
export const SHORT_STEP_S = 5
export const LONG_STEP_S = 30

function initialState(): VideoState {
  return {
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
  }
}

/** "m:ss"; "0:00" while the time is not known. */
export function formatTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '0:00'
  const whole = Math.floor(seconds)
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`
}

export function muteIcon(muted: boolean, volume: number): string {
  if (muted || volume === 0) return '🔇'
  return volume < 50 ? '🔉' : '🔊'
}

const knownDuration = (duration: number) => Number.isFinite(duration) && duration > 0

export function useVideoPlayer() {
  const state = reactive(initialState())
  let media: MediaLike | null = null
  let fullscreenTarget: FullscreenLike | null = null
  let controlsTimer: ReturnType<typeof setTimeout> | undefined
  let cursorTimer: ReturnType<typeof setTimeout> | undefined
  let unmuteTimer: ReturnType<typeof setTimeout> | undefined

  function clearTimers() {
    clearTimeout(controlsTimer)
    clearTimeout(cursorTimer)
    clearTimeout(unmuteTimer)
    controlsTimer = cursorTimer = unmuteTimer = undefined
  }

  function applySound() {
    if (!media) return
    media.muted = state.muted
    media.volume = state.volume / 100
  }

  function attach(element: MediaLike | null, fullscreen: FullscreenLike | null = null) {
    media = element
    fullscreenTarget = fullscreen
  }

  function onLoadedMetadata() {
    if (!media) return
    state.duration = knownDuration(media.duration) ? media.duration : 0
    media.playbackRate = state.playbackRate
    state.volume = 100
    state.muted = true
    applySound()
    const started = media
    const unmute = () => {
      state.muted = false
      state.volume = 100
      applySound()
    }
    Promise.resolve()
      .then(() => started.play())
      .then(
        () => {
          if (media !== started) return
          clearTimeout(unmuteTimer)
          unmuteTimer = setTimeout(unmute, UNMUTE_DELAY_MS)
        },
        () => {
          // The platform refused to start by itself: sound on, and wait for the user.
          if (media !== started) return
          state.playing = false
          unmute()
        },
      )
  }

  function onPlay() {
    state.playing = true
    if (state.fullscreen) scheduleCursorHide()
  }

  function onPause() {
    state.playing = false
    clearTimeout(cursorTimer)
    state.cursorHidden = false
  }

  function onTimeUpdate() {
    if (!media) return
    state.currentTime = media.currentTime
    if (knownDuration(media.duration)) state.duration = media.duration
    state.progress = state.duration > 0 ? Math.min(100, (state.currentTime / state.duration) * 100) : 0
  }

  function togglePlay() {
    if (!media) return
    if (media.paused) void Promise.resolve(media.play()).catch(() => {})
    else media.pause()
  }

  /** Unmuting at volume 0 sets the volume to 50. */
  function toggleMute() {
    if (state.muted) {
      state.muted = false
      if (state.volume === 0) state.volume = 50
    } else {
      state.muted = true
    }
    applySound()
  }

  /** The volume slider: 0 mutes, anything above unmutes. */
  function setVolume(volume: number) {
    state.volume = Math.max(0, Math.min(100, Math.round(volume)))
    state.muted = state.volume === 0
    applySound()
  }

  /** The position slider: a percentage of the duration, when the duration is known. */
  function seekToPercent(percent: number) {
    if (!media || !(state.duration > 0)) return
    const time = (Math.max(0, Math.min(100, percent)) / 100) * state.duration
    media.currentTime = time
    state.currentTime = time
    state.progress = percent
  }

  function setRate(rate: number) {
    state.playbackRate = rate
    if (media) media.playbackRate = rate
  }

  /** Moves by `delta` seconds, never below 0 nor past the end. */
  function seekBy(delta: number) {
    if (!media) return
    const end = knownDuration(media.duration) ? media.duration : state.duration
    const time = Math.max(0, Math.min(end, media.currentTime + delta))
    media.currentTime = time
    state.currentTime = time
    state.progress = end > 0 ? (time / end) * 100 : 0
  }

  function scheduleControlsHide() {
    clearTimeout(controlsTimer)
    controlsTimer = setTimeout(() => {
      if (state.fullscreen) state.controlsVisible = false
    }, CONTROLS_HIDE_MS)
  }

  function scheduleCursorHide() {
    clearTimeout(cursorTimer)
    cursorTimer = setTimeout(() => {
      if (state.fullscreen && state.playing) state.cursorHidden = true
    }, CURSOR_HIDE_MS)
  }

  function setFullscreen(on: boolean) {
    if (state.fullscreen === on) return
    state.fullscreen = on
    state.controlsVisible = true
    state.cursorHidden = false
    clearTimeout(controlsTimer)
    clearTimeout(cursorTimer)
    if (on) {
      scheduleControlsHide()
      if (state.playing) scheduleCursorHide()
      void Promise.resolve(fullscreenTarget?.enter()).catch(() => {})
    } else {
      void Promise.resolve(fullscreenTarget?.exit()).catch(() => {})
    }
  }

  function toggleFullscreen() {
    setFullscreen(!state.fullscreen)
  }

  /** The page left full screen by itself (the platform's own exit). */
  function onFullscreenLost() {
    if (!state.fullscreen) return
    state.fullscreen = false
    state.controlsVisible = true
    state.cursorHidden = false
    clearTimeout(controlsTimer)
    clearTimeout(cursorTimer)
  }

  /** Pointer movement over the player: controls and pointer show again and their timers restart. */
  function onPointerMove() {
    if (!state.fullscreen) return
    state.controlsVisible = true
    state.cursorHidden = false
    scheduleControlsHide()
    if (state.playing) scheduleCursorHide()
  }

  /** The pointer left the controls: they hide after the same delay. */
  function onControlsLeave() {
    if (state.fullscreen) scheduleControlsHide()
  }

  /** The player's fixed keys; gives whether the key acted. */
  function handleKey(event: VideoKey): boolean {
    const plain = !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey
    const ctrlOnly = event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey
    if (ctrlOnly && event.key === 'ArrowLeft') seekBy(-LONG_STEP_S)
    else if (ctrlOnly && event.key === 'ArrowRight') seekBy(LONG_STEP_S)
    else if (plain && event.key === 'ArrowLeft') seekBy(-SHORT_STEP_S)
    else if (plain && event.key === 'ArrowRight') seekBy(SHORT_STEP_S)
    else if (plain && event.key === ' ') togglePlay()
    else if (event.altKey && !event.ctrlKey && !event.metaKey && event.key === 'Enter') toggleFullscreen()
    else return false
    return true
  }

  /** Back to the state of a player that never loaded; the element (if any) is paused. */
  function reset() {
    media?.pause()
    if (state.fullscreen) void Promise.resolve(fullscreenTarget?.exit()).catch(() => {})
    clearTimers()
    Object.assign(state, initialState())
  }

  return {
    state: readonly(state),
    attach,
    onLoadedMetadata,
    onPlay,
    onPause,
    onTimeUpdate,
    togglePlay,
    toggleMute,
    setVolume,
    seekToPercent,
    setRate,
    seekBy,
    toggleFullscreen,
    onFullscreenLost,
    onPointerMove,
    onControlsLeave,
    handleKey,
    reset,
  }
}

export type UseVideoPlayerReturn = ReturnType<typeof useVideoPlayer>
