// One transient message per user action outcome (success, information, warning or error).
import { ElMessage } from 'element-plus'
import 'element-plus/es/components/message/style/css'

export const notify = {
  success: (message: string) => void ElMessage.success(message),
  info: (message: string) => void ElMessage.info(message),
  warning: (message: string) => void ElMessage.warning(message),
  error: (message: string) => void ElMessage.error(message),
}

export type NoticeKind = keyof typeof notify

/** The notifier as one function, the form composables take so that tests can record what they show. */
export type Notify = (kind: NoticeKind, text: string) => void

export const showNotice: Notify = (kind, text) => notify[kind](text)
